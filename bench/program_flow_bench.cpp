// Program-flow graph construction.
//
// Scan: collect_procedures and scan_statements over generated PROCEDURE DIVISION trees of 10k,
// 100k and 1M statements (about one statement per line): paragraphs of about 20 statements, one
// in eight of them in sections; 20% IF nested 2-3 deep, 5% EVALUATE with three WHEN and a WHEN
// OTHER, 5% PERFORM THRU, 2% GO TO and GO TO DEPENDING, 2% CALL, the rest MOVE. The trees are
// built outside the clock, and the filled collections are released outside it.
//
// Analyze: the whole flow analysis (scan, fall-through edges, reachability) over the same trees.
//
// WideThen: one IF whose THEN holds 10k or 100k PERFORMs of distinct paragraphs.
//
// ThruExpansion: P procedures, each holding one PERFORM Pk THRU Pk+2 with k near the end of the
// list, expanded by a fresh edge collector (its position index built inside the clock);
// ThruWalk does the same by walking the ordered names once per range, for comparison.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "support/bench_main.hpp"

namespace {

namespace flow = ostrevan::analysis::program_flow;

// Procedure names in program order, and the first and last name of each PERFORM THRU range over
// them.
struct ThruInput {
  std::vector<std::string> ordered;
  std::vector<std::pair<std::string, std::string>> ranges;
};

// Needs at least 18 procedures, as the unsigned k would wrap below that. For 5000, k runs from
// 4997 down to 4982, so k + 2 is at most 4999, the last name. Every range spans three names.
ThruInput thru_input(std::size_t procedures) {
  ThruInput input;
  for (std::size_t i = 0; i < procedures; ++i)
    input.ordered.push_back("P" + std::to_string(i));
  for (std::size_t i = 0; i < procedures; ++i) {
    const std::size_t k = procedures - 3 - i % 16;
    input.ranges.emplace_back(input.ordered[k], input.ordered[k + 2]);
  }
  return input;
}

void BM_ThruExpansion(benchmark::State& state) {
  const ThruInput input = thru_input(static_cast<std::size_t>(state.range(0)));
  std::size_t members = 0;
  for (auto _ : state) {
    std::vector<flow::FlowEdge> edges;
    std::vector<flow::Json> calls;
    std::vector<flow::Json> cancellations;
    // Built anew in each iteration, so the cost of preparing lookups over `ordered` is part of the
    // figure. The three vectors are only there to satisfy the constructor.
    flow::EdgeCollector collector(edges, input.ordered, calls, cancellations);
    for (const auto& [start, end] : input.ranges)
      members += collector.range_members(start, end).size();
  }
  benchmark::DoNotOptimize(members);
  // This rate flag multiplies by the iteration count itself, so the value is the work of one
  // iteration.
  state.counters["ranges/s"] = benchmark::Counter(static_cast<double>(input.ranges.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThruExpansion)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ThruWalk(benchmark::State& state) {
  const ThruInput input = thru_input(static_cast<std::size_t>(state.range(0)));
  std::size_t members = 0;
  for (auto _ : state) {
    for (const auto& [start, end] : input.ranges)
      members += flow::detail::range_members_by_walk(input.ordered, start, end).size();
  }
  benchmark::DoNotOptimize(members);
  state.counters["ranges/s"] = benchmark::Counter(static_cast<double>(input.ranges.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
// The ranges sit at the end of the list, so a pass over 50,000 of them steps through names in the
// order of 50,000 times 50,000. The count is fixed at one iteration instead of being left to the
// library.
BENCHMARK(BM_ThruWalk)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace models = ostrevan::models;

// A MOVE with a location and a verb but no operands, the filler of the generated trees.
class MoveStatement : public models::Statement {
 public:
  explicit MoveStatement(int line) : Statement(models::SourceLocation(line, 12)) {
    statement_type = "MOVE";
  }
};

// Builds statement trees with a fixed pseudo-random sequence; `line` numbers every statement.
class TreeGenerator {
 public:
  // `paragraphs` must be greater than 2, because PERFORM targets are drawn modulo `paragraphs -
  // 2`.
  explicit TreeGenerator(std::size_t paragraphs) : paragraphs_(paragraphs) {}

  // The number of the last line given out, which is also the count of statements made so far,
  // nested ones included.
  std::size_t lines() const { return line_; }

  std::string paragraph_name(std::size_t i) const { return "PARA-" + std::to_string(i); }

  // Appends statements to `out` until `budget` statements have been made for it.
  void fill(models::StatementList& out, std::size_t paragraph, std::size_t budget) {
    // The limit is tested between top-level statements only, so the last one may pass it. With one
    // line left, an EVALUATE still takes its five lines and the paragraph ends four over budget.
    const std::size_t stop = line_ + budget;
    while (line_ < stop)
      out.push_back(statement(paragraph));
  }

 private:
  // A linear congruential generator whose unsigned arithmetic wraps modulo 2^32. The low bits of
  // such a generator repeat after short periods, so eight are dropped and the result lies below
  // 2^24.
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

  models::NodePtr move() { return std::make_shared<MoveStatement>(++line_); }

  // One roll from 0 to 99 picks the kind: below 20 IF, 20 to 24 EVALUATE, 25 to 29 PERFORM THRU,
  // 30 and 31 GO TO, 32 and 33 CALL, and the remaining 66 values MOVE. Changing the number or
  // order of draws changes every tree that follows.
  models::NodePtr statement(std::size_t paragraph) {
    const std::uint32_t roll = next() % 100;
    // Leaves before a line is taken below, since if_chain numbers its own IF.
    if (roll < 20) return if_chain(2 + static_cast<int>(next() % 2));
    const models::SourceLocation at(++line_, 12);
    if (roll < 25) {
      auto stmt = std::make_shared<models::EvaluateStatement>(at);
      stmt->statement_type = "EVALUATE";
      stmt->subjects.push_back(
          std::make_shared<models::Expression>("WS-CODE", std::vector<std::string>{}));
      // Each branch holds one MOVE, so with the WHEN OTHER the EVALUATE uses five line numbers.
      for (int w = 0; w < 3; ++w) {
        models::WhenClause clause;
        clause.selectors.push_back({.type = "Literal", .value = std::to_string(w), .text = "x"});
        clause.statements.push_back(move());
        stmt->when_clauses.push_back(std::move(clause));
      }
      models::WhenClause other;
      other.statements.push_back(move());
      stmt->default_when = std::move(other);
      return stmt;
    }
    if (roll < 30) {
      auto stmt = std::make_shared<models::PerformStatement>(at);
      stmt->statement_type = "PERFORM";
      // The range ends two paragraphs later, so the last two cannot be its start. With 4
      // paragraphs the target is 0 or 1 and the end is 2 or 3.
      const std::size_t target = next() % (paragraphs_ - 2);
      stmt->target_paragraph = paragraph_name(target);
      stmt->thru_paragraph = paragraph_name(target + 2);
      return stmt;
    }
    if (roll < 32) {
      auto stmt = std::make_shared<models::GoStatement>(at);
      stmt->statement_type = "GO TO";
      // Elements in braces are evaluated left to right, so the two draws keep a fixed order.
      stmt->target_paragraphs = {paragraph_name(next() % paragraphs_),
                                 paragraph_name(next() % paragraphs_)};
      // Roll 30 is the plain GO TO: the first name becomes the single target and the second is
      // dropped from the list. Roll 31 keeps both names and adds the DEPENDING ON variable.
      if (roll == 30) {
        stmt->target_paragraph = stmt->target_paragraphs[0];
        stmt->target_paragraphs.pop_back();
      } else {
        stmt->depending_on_variable = "WS-I";
      }
      return stmt;
    }
    if (roll < 34) {
      auto stmt = std::make_shared<models::CallStatement>(at);
      stmt->statement_type = "CALL";
      // The paragraph index picks one of 50 names, so paragraph 120 calls SUB20. The flag is true
      // for roll 33 and false for 32.
      stmt->set_called_program("SUB" + std::to_string(paragraph % 50), roll == 33);
      return stmt;
    }
    // Gives back the line taken for `at`, because move() takes one itself. Otherwise every MOVE
    // would leave a gap and lines() would overstate the statement count.
    --line_;
    return move();
  }

  // An IF whose THEN holds an IF, `levels` deep, the innermost holding a MOVE; some have an
  // ELSE.
  models::NodePtr if_chain(int levels) {
    // The IF takes its line before its children are made, so parents come before their bodies in
    // line order.
    auto stmt = std::make_shared<models::IfStatement>(models::SourceLocation(++line_, 12));
    stmt->statement_type = "IF";
    stmt->condition =
        std::make_shared<models::Condition>("WS-A > WS-B", std::vector<std::string>{});
    // THEN is filled before ELSE to keep line numbers rising. Two levels give 3 to 5 statements,
    // three levels 4 to 7, depending on how many of the IFs get an ELSE.
    stmt->then_statements.push_back(levels > 1 ? if_chain(levels - 1) : move());
    if (next() % 2) stmt->else_statements.push_back(move());
    return stmt;
  }

  std::size_t paragraphs_;
  std::size_t line_ = 0;
  // The fixed start value makes each new generator repeat the same draws, so runs of one size
  // measure the same tree.
  std::uint32_t state_ = 20;
};

// `lines` is the number of statements really made, which can exceed the number asked for.
struct GeneratedDivision {
  models::DivisionPtr division;
  std::size_t lines = 0;
};

GeneratedDivision generated_division(std::size_t lines) {
  constexpr std::size_t kParagraphStatements = 20;
  // 10,000 lines give 500 paragraphs. The floor of 4 keeps the generator's modulo for PERFORM
  // targets above zero.
  const std::size_t paragraphs = std::max<std::size_t>(lines / kParagraphStatements, 4);
  TreeGenerator generator(paragraphs);
  auto division =
      std::make_shared<models::CobolDivision>("PROCEDURE", models::SourceLocation(1, 8));
  // Lives across loop passes: the section opened at a multiple of 8 also receives the next
  // paragraph. Index 0 opens the first one, so it is never null when used.
  models::SectionPtr section;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    auto paragraph = std::make_shared<models::CobolParagraph>(
        generator.paragraph_name(i),
        models::SourceLocation(static_cast<int>(generator.lines() + 1), 8));
    // The paragraph's own location was taken before this call and equals the line of its first
    // statement.
    generator.fill(paragraph->statements, i, kParagraphStatements);
    if (i % 8 == 0) {
      section =
          std::make_shared<models::CobolSection>("SECT-" + std::to_string(i), paragraph->location);
      division->add_section(section);
    }
    // Remainders 0 and 1 go into the current section, 2 to 7 directly under the division. The
    // section above copies the paragraph's location first, as the pointer is moved away here.
    if (i % 8 < 2) {
      section->paragraphs.push_back(std::move(paragraph));
    } else {
      division->paragraphs.push_back(std::move(paragraph));
    }
  }
  return {division, generator.lines()};
}

// Scans into `c`, which the caller releases outside the clock.
std::size_t scan(const models::CobolDivision& division, flow::FlowCollections& c) {
  // The collector and the scanner work on the same containers in `c`, which must outlive both. The
  // edges of both passes end up in c.edges, whose size is the result.
  flow::EdgeCollector collector(c.edges, c.ordered_procedures, c.external_calls,
                                c.program_cancellations);
  flow::ProcedureScanner scanner(c.nodes, c.ordered_procedures, c.edges, c.entry_points,
                                 c.exit_points, c.branch_nodes, collector,
                                 c.terminating_paragraphs);
  scanner.collect_procedures(division);
  scanner.scan_statements(division);
  return c.edges.size();
}

void BM_Scan(benchmark::State& state) {
  const GeneratedDivision input = generated_division(static_cast<std::size_t>(state.range(0)));
  std::size_t edges = 0;
  for (auto _ : state) {
    // Held by pointer so that reset() can free the filled collections while the clock is stopped.
    // Each iteration starts from empty ones, as leftovers would add to the edge count.
    auto collections = std::make_unique<flow::FlowCollections>();
    edges = scan(*input.division, *collections);
    state.PauseTiming();
    collections.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(input.lines);
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(input.lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Scan)->Arg(10000)->Arg(100000)->Arg(1000000)->MinWarmUpTime(1)->MinTime(3)->Unit(
    benchmark::kMillisecond);

void BM_Analyze(benchmark::State& state) {
  const GeneratedDivision input = generated_division(static_cast<std::size_t>(state.range(0)));
  models::CobolProgram program("GENERATED");
  // The program shares ownership of the prebuilt tree, so nothing is copied and every iteration
  // analyzes the same division.
  program.procedure_division = input.division;
  std::size_t unreachable = 0;
  for (auto _ : state) {
    // The report goes to the heap for the same reason as the collections in BM_Scan: its release
    // can be timed out by hand.
    auto report =
        std::make_unique<flow::ProgramFlowReport>(flow::ProgramFlowAnalyzer().analyze(program));
    unreachable = report->unreachable_nodes.size();
    state.PauseTiming();
    report.reset();
    state.ResumeTiming();
  }
  state.counters["unreachable"] = static_cast<double>(unreachable);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(input.lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Analyze)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->MinWarmUpTime(1)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond);

// Puts all the width into one statement list: MAIN holds a single IF, and each PERFORM in its THEN
// names a different paragraph, all of which exist further down.
void BM_WideThen(benchmark::State& state) {
  const auto performs = static_cast<std::size_t>(state.range(0));
  auto division =
      std::make_shared<models::CobolDivision>("PROCEDURE", models::SourceLocation(1, 8));
  auto main = std::make_shared<models::CobolParagraph>("MAIN", models::SourceLocation(2, 8));
  auto stmt = std::make_shared<models::IfStatement>(models::SourceLocation(3, 12));
  for (std::size_t i = 0; i < performs; ++i) {
    auto perform = std::make_shared<models::PerformStatement>(
        models::SourceLocation(static_cast<int>(i) + 4, 12));
    perform->target_paragraph = "P" + std::to_string(i);
    stmt->then_statements.push_back(std::move(perform));
  }
  main->statements.push_back(stmt);
  division->paragraphs.push_back(main);
  for (std::size_t i = 0; i < performs; ++i) {
    division->paragraphs.push_back(std::make_shared<models::CobolParagraph>(
        "P" + std::to_string(i), models::SourceLocation(static_cast<int>(performs + i) + 4, 8)));
  }
  for (auto _ : state) {
    auto collections = std::make_unique<flow::FlowCollections>();
    benchmark::DoNotOptimize(scan(*division, *collections));
    state.PauseTiming();
    collections.reset();
    state.ResumeTiming();
  }
  state.counters["performs/s"] = benchmark::Counter(static_cast<double>(performs),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WideThen)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(1)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
