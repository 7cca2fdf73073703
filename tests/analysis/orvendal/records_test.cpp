/*
 * Pins down the arithmetic and the JSON form of the debt report's records. Scores keep full
 * precision in memory, and rounding to two decimals happens when a record is turned into a
 * dictionary. The nested records are serialized inside the report, so their rounding and key order
 * show up there too. The expected texts are compared as whole strings, which makes key order and
 * number format part of the contract.
 */
#include "ostrevan/analysis/orvendal/records.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ostrevan/core/json.hpp"

namespace ostrevan::analysis::orvendal {
namespace {

// The upper bounds 10, 25, 45 and 70 belong to their bands. The grade needs the unrounded score:
// 70.004 fails although it rounds to 70.0. NaN compares false with every bound and so ends at F,
// while negative scores fall in the first band.
TEST(GradeFor, BandsAreInclusiveAndEverythingAboveSeventyFails) {
  struct Case {
    double score;
    const char* grade;
  };
  const std::vector<Case> cases = {
      {0.0, "A"},
      {10.0, "A"},
      {10.01, "B"},
      {25.0, "B"},
      {45.0, "C"},
      {45.01, "D"},
      {70.0, "D"},
      {70.004, "F"},
      {70.01, "F"},
      {100.0, "F"},
      {-5.0, "A"},
      {-std::numeric_limits<double>::infinity(), "A"},
      {std::numeric_limits<double>::quiet_NaN(), "F"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_grade_for(c.score), c.grade) << c.score;
}

// 0.125 and 0.375 are exact ties and go to the even digit, 0.12 and 0.38. 2.675 is stored slightly
// below its decimal form, so it goes down to 2.67; multiplying by 100 first would give 267.5 in
// double arithmetic and then 2.68.
TEST(Round2, RoundsTheExactBinaryValueHalfToEven) {
  struct Case {
    double in;
    double out;
  };
  const std::vector<Case> cases = {{0.125, 0.12},   {0.375, 0.38},      {2.675, 2.67},
                                   {12.345, 12.35}, {99.995, 100.0},    {33.333333, 33.33},
                                   {-0.125, -0.12}, {100.0 / 3, 33.33}, {70.004, 70.0}};
  for (const Case& c : cases)
    EXPECT_EQ(round2(c.in), c.out) << c.in;
}

// Negative weights are added as they are, without clamping: 1.5 - 2.0 + 0.25 + 0 = -0.25.
TEST(DebtWeights, TotalAddsTheFourWeights) {
  EXPECT_EQ(DebtWeights{}.total(), 100.0);
  EXPECT_EQ((DebtWeights{0.0, 0.0, 0.0, 0.0}.total()), 0.0);
  EXPECT_EQ(
      (DebtWeights{.complexity = 1.5, .redundancy = -2.0, .control_flow = 0.25, .size = 0}.total()),
      -0.25);
}

// The contribution is score times weight, 50 * 30 = 1500, with no division by 100 or by the total
// weight. In the dictionary the weight 12.345 keeps its digits while the score is rounded.
TEST(ComponentBreakdown, ContributionIsThePlainProductAndTheDictRoundsOnlyTheScore) {
  const ComponentBreakdown half("size", 50.0, 30.0);
  EXPECT_EQ(half.contribution(), 1500.0);
  EXPECT_TRUE(half.findings.empty());
  EXPECT_EQ(core::json::dumps(half.to_dict()),
            R"({"name": "size", "score": 50.0, "weight": 30.0, "findings": []})");

  const ComponentBreakdown odd("complexity", 33.333333, 12.345, {"a", "b"});
  EXPECT_EQ(core::json::dumps(odd.to_dict()),
            R"({"name": "complexity", "score": 33.33, "weight": 12.345, "findings": ["a", "b"]})");
}

// A severity of 0.125 is a tie and becomes 0.12. A missing location stays in the dictionary as
// null, so the set of keys does not vary.
TEST(OffenderProcedure, DictRoundsTheSeverityAndEmbedsTheLocation) {
  const OffenderProcedure tie("P", core::SourceLocation(12, 8), 0.125, {"r"});
  EXPECT_EQ(core::json::dumps(tie.to_dict()),
            R"({"name": "P", "location": {"line": 12, "column": 8}, "severity": 0.12, )"
            R"("reasons": ["r"]})");
  const OffenderProcedure unplaced("Q", std::nullopt, 12.5);
  EXPECT_EQ(core::json::dumps(unplaced.to_dict()),
            R"({"name": "Q", "location": null, "severity": 12.5, "reasons": []})");
}

TEST(OrvendalReport, DefaultDict) {
  EXPECT_EQ(core::json::dumps(OrvendalReport{}.to_dict()),
            R"({"program_name": "", "score": 0.0, "grade": "A", "weights": {"complexity": 30.0, )"
            R"("redundancy": 30.0, "control_flow": 30.0, "size": 10.0}, "components": [], )"
            R"("top_offenders": [], "complexity_summary": {}, "redundancy_summary": {}})");
}

// Serializing copies the grade as stored: it stays at the default "A" beside a score of 99.995.
// The summaries also pass through unrounded, as 0.03125 shows.
TEST(OrvendalReport, DictKeepsRecordsAndSummariesAndRoundsTheScore) {
  OrvendalReport report;
  report.program_name = std::nullopt;
  report.score = 99.995;
  report.weights = {.complexity = 1.0, .redundancy = 0.5, .control_flow = 0.0, .size = -2.0};
  report.components.emplace_back("complexity", 2.675, 1.0, std::vector<std::string>{"f"});
  report.top_offenders.emplace_back("P", std::nullopt, 6.0, std::vector<std::string>{"2 GO TO(s)"});
  report.complexity_summary = {{"high_count", 1}};
  report.redundancy_summary = {{"dead_ratio", 0.03125}};
  const Json dict = report.to_dict();
  // The piece holding "2 GO TO(s)" needs the x delimiter, because its text contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  EXPECT_EQ(
      core::json::dumps(dict),
      R"({"program_name": null, "score": 100.0, "grade": "A", "weights": {"complexity": )"
      R"(1.0, "redundancy": 0.5, "control_flow": 0.0, "size": -2.0}, "components": [{"name": )"
      R"("complexity", "score": 2.67, "weight": 1.0, "findings": ["f"]}], "top_offenders": )"
      R"x([{"name": "P", "location": null, "severity": 6.0, "reasons": ["2 GO TO(s)"]}], )x"
      R"("complexity_summary": {"high_count": 1}, "redundancy_summary": {"dead_ratio": )"
      R"(0.03125}})");
  // The rounding to 100.0 must not reach back into the report itself.
  EXPECT_EQ(report.score, 99.995);
}

}  // namespace
}  // namespace ostrevan::analysis::orvendal
