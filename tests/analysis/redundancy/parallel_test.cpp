// Clone groups found with the fingerprints shared out among threads, in runs as short as one
// paragraph, against those of the one-thread pass.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "support/cobol_generator.hpp"

namespace ostrevan::flow_trees {
namespace {

using analysis::redundancy::CloneGroup;
using analysis::redundancy::FingerprintThreads;
using analysis::redundancy::RedundancyAnalyzer;

// The reference that the other settings are measured against: one worker, so nothing is shared
// out. The last field is the run length in paragraphs, and the middle one stays 0 throughout these
// tests.
const FingerprintThreads kOneThread{1, 0, 64};

// Flattens the groups to one JSON text, so a single string comparison covers the order of groups
// and members as well as their contents. Groups that are equal but come out in another order count
// as a difference.
std::string groups_text(const CobolDivision& division, const FingerprintThreads& threads,
                        int min_clone_statements) {
  core::json::Value out = core::json::Value::array();
  for (const CloneGroup& group :
       RedundancyAnalyzer::_find_clone_groups(division, min_clone_statements, threads))
    out.push_back(group.to_dict());
  return core::json::dumps(out);
}

// Every forced sharing gives the one-thread groups, at both group-size thresholds.
void expect_same_groups(const CobolDivision& division, const std::string& what) {
  for (int min_clone_statements : {1, 3}) {
    const std::string expected = groups_text(division, kOneThread, min_clone_statements);
    // With the two worker counts this makes ten sharings per threshold. A length of 64 leaves a
    // small division in one run, while the largest random one, 204 paragraphs, still splits into
    // four.
    for (std::size_t chunk : {1, 2, 3, 7, 64}) {
      for (unsigned workers : {2U, 5U}) {
        EXPECT_EQ(
            groups_text(division, FingerprintThreads{workers, 0, chunk}, min_clone_statements),
            expected)
            << what << ": " << workers << " workers, runs of " << chunk;
      }
    }
  }
}

NodePtr move(const std::string& from, const std::string& to) {
  auto s = std::make_shared<PlainStatement>("MOVE");
  s->operands = Names{from, to};
  return s;
}

// Paragraphs drawn from a few bodies, so that runs hold verbatim copies (also of each other's
// paragraphs), renamed copies, paragraphs with no leaf and unnamed ones.
DivisionPtr random_division(std::mt19937& rng, std::size_t count) {
  // Takes the remainder directly instead of a standard distribution: the number sequence of
  // mt19937 is fixed by the standard but the results of the distributions are not, so this draws
  // the same divisions with each library.
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<ParagraphPtr> paragraphs;
  for (std::size_t i = 0; i < count; ++i) {
    // The two names come from separate ranges, WS-0 to WS-2 and WS-3 to WS-5, and so never
    // coincide. Only nine pairs exist, which makes exact repeats of a body frequent among its
    // renamed copies.
    const std::string a = "WS-" + std::to_string(pick(3));
    const std::string b = "WS-" + std::to_string(3 + pick(3));
    StatementList body;
    switch (pick(6)) {
      case 0:
        break;
      case 1:
        body = list({move(a, b)});
        break;
      case 2:
        body = list({move(a, b), move(b, "'X'"), plain("DISPLAY")});
        break;
      case 3:
        body = list({if_(a + " > 1", list({move(a, b)}), list({move(b, a)})), plain("CONTINUE")});
        break;
      case 4:
        body = list({evaluate({a}, {when({literal("1")}, list({move(a, b)}))}), move(b, a)});
        break;
      default:
        body = list({perform(std::nullopt, list({move(a, b), move(b, a)}))});
        break;
    }
    // About one paragraph in ten has no name. The rest share 40 names, so larger divisions also
    // hold different paragraphs with equal names.
    const std::string name = pick(10) == 0 ? "" : "P-" + std::to_string(pick(40));
    paragraphs.push_back(paragraph(name, std::move(body)));
  }
  // An odd count puts all paragraphs directly under the division; an even one moves the first half
  // into a section. With 8 paragraphs, four go to S1 and four stay outside.
  if (count % 2 == 1) return division(std::move(paragraphs));
  const std::size_t half = paragraphs.size() / 2;
  std::vector<ParagraphPtr> first(paragraphs.begin(), paragraphs.begin() + half);
  std::vector<ParagraphPtr> rest(paragraphs.begin() + half, paragraphs.end());
  return division(std::move(rest), {section("S1", std::move(first))});
}

TEST(ParallelFingerprints, RandomDivisionsGiveTheOneThreadGroups) {
  std::mt19937 rng(20261228);
  for (int round = 0; round < 30; ++round) {
    // Sizes run 1, 8, 15 up to 204, so odd and even counts alternate and both layouts are tried.
    // The fixed seed makes a failing round repeatable.
    const DivisionPtr divided = random_division(rng, 1 + static_cast<std::size_t>(round) * 7);
    expect_same_groups(*divided, "round " + std::to_string(round));
  }
}

TEST(ParallelFingerprints, SampleAndGeneratedProgramsGiveTheOneThreadGroups) {
  const bool found = for_each_sample_program([](const std::string& name, const CobolProgram& ast) {
    if (ast.procedure_division) expect_same_groups(*ast.procedure_division, name);
  });
  // The skip ends the test here, so the generated program below is compared only where sample
  // programs are found.
  if (!found) GTEST_SKIP() << "no sample programs";
  bench::CobolGeneratorOptions options;
  options.lines = 3000;
  options.with_copy = false;
  const ParseResult parsed = parse_cobol(bench::generate_cobol_program(options).source, "GEN");
  ASSERT_TRUE(parsed.program && parsed.program->procedure_division);
  expect_same_groups(*parsed.program->procedure_division, "generated");
}

// The error of the first failing paragraph in paragraph order, wherever the runs split.
TEST(ParallelFingerprints, TheFirstCyclicParagraphIsReported) {
  std::vector<std::shared_ptr<IfStatement>> loops;
  std::vector<ParagraphPtr> paragraphs;
  for (int i = 0; i < 12; ++i) {
    // Two paragraphs fail, and the line number 100 + i tells which was reported: 105 for the
    // first, 109 for the second.
    if (i == 5 || i == 9) {
      auto loop = if_("A", {});
      loop->location = SourceLocation(100 + i, 12);
      loop->then_statements.push_back(loop);
      loops.push_back(loop);
      paragraphs.push_back(paragraph("P" + std::to_string(i), list({loop})));
    } else {
      paragraphs.push_back(paragraph("P" + std::to_string(i), list({move("A", "B")})));
    }
  }
  const DivisionPtr divided = division(std::move(paragraphs));
  // Runs of one put the two failing paragraphs in different runs, so the later may be reached
  // first. Runs of five cover 0-4, 5-9 and 10-11, which puts both in the same run.
  for (const FingerprintThreads& threads :
       {kOneThread, FingerprintThreads{4, 0, 1}, FingerprintThreads{3, 0, 5}}) {
    try {
      RedundancyAnalyzer::_find_clone_groups(*divided, 1, threads);
      // Records the failure without leaving the test, so that the loops are still taken apart at
      // the end.
      ADD_FAILURE() << "no error with runs of " << threads.chunk;
    } catch (const core::exceptions::ValueError& error) {
      EXPECT_STREQ(error.what(),
                   "cyclic statement tree at line 105: the IfStatement holds itself in its own "
                   "body");
    }
  }
  for (const auto& loop : loops)
    loop->then_statements.clear();  // breaks the ownership cycles
}

}  // namespace
}  // namespace ostrevan::flow_trees
