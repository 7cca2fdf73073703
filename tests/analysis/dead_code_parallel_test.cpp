// Dead code found with the statements walked on several threads, in runs as short as one
// paragraph, against the one-thread walk.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/core/json.hpp"
#include "support/cobol_generator.hpp"

namespace ostrevan::flow_trees {
namespace {

using analysis::dead_code::DeadCodeAnalyzer;
using flow::ParagraphThreads;

// The one-thread result's dead count; every forced sharing gives the same result.
std::size_t expect_same_dead_code(const CobolProgram& program, const std::string& what) {
  // The flow report is computed once and shared by the reference and the threaded runs, so a
  // difference between them can come only from the dead code walk.
  const flow::ProgramFlowReport report = flow::ProgramFlowAnalyzer().analyze(program);
  const auto expected = DeadCodeAnalyzer(ParagraphThreads{1, 0, 64}).analyze(program, &report);
  const std::string expected_text = core::json::dumps(expected.to_dict());
  // Comparing the dumped text makes a change in the order of the entries fail too, not just a
  // change in their set.
  for (std::size_t chunk : {1, 2, 7}) {
    EXPECT_EQ(
        core::json::dumps(
            DeadCodeAnalyzer(ParagraphThreads{4, 0, chunk}).analyze(program, &report).to_dict()),
        expected_text)
        << what << ": runs of " << chunk;
  }
  return expected.dead_items.size();
}

// Paragraphs P0.. (the first third in two sections) whose statements transfer to each other,
// call, stop and branch, nested up to three levels; with `repeat_names`, some names come twice.
std::shared_ptr<CobolProgram> random_program(std::mt19937& rng, int count, bool repeat_names) {
  // Gives 0 to n - 1, so n must be above 0.
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Two of the names lie past the last paragraph: with count 5, P5 and P6 can be drawn and refer
  // to nothing.
  const auto target = [&] { return "P" + std::to_string(pick(count + 2)); };
  // A std::function, because the lambda reaches itself again through body() to build nested
  // statements.
  std::function<NodePtr(int)> statement = [&](int depth) -> NodePtr {
    const auto body = [&] {
      StatementList out;
      for (int i = pick(3); i > 0; --i)
        out.push_back(statement(depth + 1));
      return out;
    };
    // Cases 0 to 6 hold no nested statements, and from depth 2 on only these can be drawn, which
    // ends the recursion. Above that, pick(11) also gives 7 to 10, with 10 landing in the default,
    // an inline PERFORM.
    switch (depth >= 2 ? pick(7) : pick(11)) {
      case 0:
        return plain();
      case 1:
        return perform(target());
      case 2: {
        const int from = pick(count + 2);
        auto thru = perform("P" + std::to_string(from));
        // The range spans one to three numbers and may end past the last paragraph: with count 5,
        // P6 THRU P8 is possible.
        thru->thru_paragraph = "P" + std::to_string(from + pick(3));
        return thru;
      }
      case 3:
        return go_to(target());
      case 4:
        return call("SUB" + std::to_string(pick(3)));
      case 5:
        return pick(2) ? stop() : goback();
      case 6:
        return go_to_depending({target(), target()}, "WS-I");
      case 7:
        return if_("WS-A > " + std::to_string(pick(3)), body(), body());
      case 8:
        return evaluate({expression("WS-B")}, {when({literal("1")}, body())}, body());
      case 9:
        return read_at_end(body());
      default:
        return perform(std::nullopt, body());
    }
  };
  std::vector<ParagraphPtr> top;
  std::vector<ParagraphPtr> first_section;
  std::vector<ParagraphPtr> second_section;
  for (int i = 0; i < count; ++i) {
    StatementList statements;
    for (int k = pick(4); k > 0; --k)
      statements.push_back(statement(0));
    // About one paragraph in eight takes a random number instead of its own, so two may share a
    // name and the number it gave up may belong to no paragraph.
    const int number = repeat_names && pick(8) == 0 ? pick(count) : i;
    ParagraphPtr made = paragraph("P" + std::to_string(number), std::move(statements));
    (i < count / 6 ? first_section : i < count / 3 ? second_section : top).push_back(made);
  }
  auto program = std::make_shared<CobolProgram>("PROG");
  program->procedure_division =
      division(std::move(top),
               {section("S1", std::move(first_section)), section("S2", std::move(second_section))});
  return program;
}

TEST(ParallelDeadCode, RandomProgramsGiveTheOneThreadResult) {
  std::mt19937 rng(20261228);
  std::size_t dead = 0;
  // Sizes run from 1 to 119 paragraphs, and every fourth round repeats names.
  for (int round = 0; round < 60; ++round) {
    const auto program = random_program(rng, 1 + round * 2, round % 4 == 3);
    dead += expect_same_dead_code(*program, "round " + std::to_string(round));
  }
  // Without this, a generator that left nothing dead would let the comparisons pass on empty
  // lists.
  EXPECT_GT(dead, 0U) << "no program had dead code";
}

TEST(ParallelDeadCode, SampleAndGeneratedProgramsGiveTheOneThreadResult) {
  const bool found =
      for_each_sample_program([](const std::string& name, const CobolProgram& program) {
        expect_same_dead_code(program, name);
      });
  // The skip leaves the test here, so without samples the generated program is not compared
  // either.
  if (!found) GTEST_SKIP() << "no sample programs";
  bench::CobolGeneratorOptions options;
  options.lines = 3000;
  options.with_copy = false;
  const ParseResult parsed = parse_cobol(bench::generate_cobol_program(options).source, "GEN");
  ASSERT_TRUE(parsed.program);
  expect_same_dead_code(*parsed.program, "generated");
}

}  // namespace
}  // namespace ostrevan::flow_trees
