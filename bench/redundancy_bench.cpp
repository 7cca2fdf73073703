// Clone detection and the redundancy report.
//
// CloneExtremes: 10k and 100k paragraphs of five statements (three MOVEs, an IF holding a
// fourth), all identical (one type-1 bucket), all renamed copies of one another (each with its
// own data names: one type-2 bucket) or all distinct (each with its own literal: every bucket of
// one, in both passes). The trees are built outside the clock.
//
// Generated: fixed-format programs of 10k, 100k and 1M lines from the benchmark generator, parsed
// once outside the clock; Clones runs the two fingerprint passes over the PROCEDURE DIVISION,
// Report the whole analysis (dead code and unused variables included).
//
// Each runs warm (second argument 0: what the last iteration left in the caches stays there, as a
// 10k tree does) and cold (1: every iteration starts with cold caches, flushed off the clock, as
// a one-off analysis of a file does), so that the caches' share of the growth shows beside the
// work's.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "support/bench_main.hpp"

namespace {

namespace models = ostrevan::models;
using ostrevan::analysis::redundancy::RedundancyAnalyzer;

enum class Likeness { identical, renamed, distinct };

class Leaf : public models::Statement {
 public:
  Leaf(std::string verb, std::vector<std::string> operands_) {
    statement_type = std::move(verb);
    operands = std::move(operands_);
  }
  std::string_view class_name() const override { return "MoveStatement"; }
};

models::NodePtr move(std::string from, std::string to) {
  return std::make_shared<Leaf>("MOVE", std::vector<std::string>{std::move(from), std::move(to)});
}

models::ParagraphPtr clone_paragraph(std::size_t index, Likeness likeness) {
  const std::string suffix = likeness == Likeness::renamed ? "-" + std::to_string(index) : "";
  const std::string literal =
      likeness == Likeness::distinct ? "'" + std::to_string(index) + "'" : "'X'";
  const std::string a = "WS-A" + suffix;
  const std::string b = "WS-B" + suffix;
  auto paragraph = std::make_shared<models::CobolParagraph>("P-" + std::to_string(index),
                                                            models::SourceLocation(1, 8));
  paragraph->statements.push_back(move(literal, a));
  paragraph->statements.push_back(move(a, b));
  auto decision = std::make_shared<models::IfStatement>();
  decision->statement_type = "IF";
  decision->condition = std::make_shared<models::Condition>(b + " > 1 AND " + a + " = ZERO",
                                                            std::vector<std::string>{a, b});
  decision->then_statements.push_back(move(b, a));
  paragraph->statements.push_back(decision);
  paragraph->statements.push_back(move("SPACES", b));
  return paragraph;
}

models::DivisionPtr clone_division(std::size_t paragraphs, Likeness likeness) {
  auto division =
      std::make_shared<models::CobolDivision>("PROCEDURE", models::SourceLocation(1, 8));
  for (std::size_t i = 0; i < paragraphs; ++i)
    division->paragraphs.push_back(clone_paragraph(i, likeness));
  return division;
}

// The last argument: the threads to fingerprint on (0: the machine's).
ostrevan::analysis::redundancy::FingerprintThreads threads_of(const benchmark::State& state) {
  ostrevan::analysis::redundancy::FingerprintThreads threads;
  threads.workers = static_cast<unsigned>(state.range(2));
  return threads;
}

void clone_extremes(benchmark::State& state, Likeness likeness) {
  const std::size_t paragraphs = static_cast<std::size_t>(state.range(0));
  const models::DivisionPtr division = clone_division(paragraphs, likeness);
  std::size_t groups = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto found = RedundancyAnalyzer::_find_clone_groups(*division, 3, threads_of(state));
    groups = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["paragraphs/s"] = benchmark::Counter(
      static_cast<double>(paragraphs), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CloneIdentical(benchmark::State& state) {
  clone_extremes(state, Likeness::identical);
}
void BM_CloneRenamed(benchmark::State& state) {
  clone_extremes(state, Likeness::renamed);
}
void BM_CloneDistinct(benchmark::State& state) {
  clone_extremes(state, Likeness::distinct);
}

void warm_and_cold_paragraphs(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"paragraphs", "cold", "threads"})->Unit(benchmark::kMillisecond);
  for (const std::int64_t threads : {1, 0}) {
    for (const std::int64_t cold : {0, 1}) {
      for (const std::int64_t paragraphs : {10'000, 100'000})
        benchmark->Args({paragraphs, cold, threads});
    }
  }
}

BENCHMARK(BM_CloneIdentical)->Apply(warm_and_cold_paragraphs);
BENCHMARK(BM_CloneRenamed)->Apply(warm_and_cold_paragraphs);
BENCHMARK(BM_CloneDistinct)->Apply(warm_and_cold_paragraphs);

void BM_GeneratedClones(benchmark::State& state) {
  const ostrevan::bench::ParsedProgram& parsed =
      ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)));
  const models::CobolDivision& division = *parsed.result.program->procedure_division;
  std::size_t groups = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto found = RedundancyAnalyzer::_find_clone_groups(division, 3, threads_of(state));
    groups = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["groups"] = static_cast<double>(groups);
  ostrevan::bench::count_lines(state, parsed.lines);
}

void BM_GeneratedReport(benchmark::State& state) {
  const ostrevan::bench::ParsedProgram& parsed =
      ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)));
  std::size_t groups = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto report = RedundancyAnalyzer().analyze(*parsed.result.program);
    groups = report.clone_groups.size();
    benchmark::DoNotOptimize(&report);
  }
  state.counters["groups"] = static_cast<double>(groups);
  ostrevan::bench::count_lines(state, parsed.lines);
}

BENCHMARK(BM_GeneratedClones)->Apply(ostrevan::bench::warm_and_cold_sizes_by_threads);
BENCHMARK(BM_GeneratedReport)->Apply(ostrevan::bench::warm_and_cold_sizes);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
