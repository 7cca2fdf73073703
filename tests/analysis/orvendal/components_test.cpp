// The four components of the debt score.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/orvendal/debt_reports.hpp"
#include "ostrevan/models/statements_flow.hpp"

namespace ostrevan::analysis::orvendal {
namespace {

using namespace testing;
using Findings = std::vector<std::string>;

// The four weights differ so that a component which picks up another one's weight fails its weight
// check. They play no part in the expected scores: a breakdown carries its weight beside an
// unweighted score from 0 to 100.
const DebtWeights kWeights{.complexity = 1.5, .redundancy = 2.5, .control_flow = 3.5, .size = 4.5};

// The high and moderate counts are given apart from the procedures, which the helper builds with
// LOW ratings. A row can therefore hold counts that disagree with the list, such as 5 HIGH among 2
// procedures.
struct ComplexityCase {
  const char* what;
  std::size_t procedures;
  std::int64_t high;
  std::int64_t moderate;
  double score;
  Findings findings;
};

// A HIGH procedure earns 3 points and a MODERATE one 1, out of 3 possible points per procedure.
// The worked example has 3 * 1 + 1 * 2 = 5 points of 3 * 4 = 12, so 500 / 12, about 41.67. Five
// HIGH among two procedures would give 15 of 6, which is cut to 100. Without procedures the
// divisor would be 0, so the score is 0 and the counts 3 and 4 leave no finding.
TEST(ComplexityComponent, WeighsHighThreeAndModerateOnePointOfThree) {
  const std::vector<ComplexityCase> cases = {
      {"worked example",
       4,
       1,
       2,
       500.0 / 12,
       {"1 procedure(s) rated HIGH complexity", "2 procedure(s) rated MODERATE complexity"}},
      {"all HIGH", 2, 2, 0, 100.0, {"2 procedure(s) rated HIGH complexity"}},
      {"more HIGH than procedures is capped",
       2,
       5,
       0,
       100.0,
       {"5 procedure(s) rated HIGH complexity"}},
      {"only MODERATE", 3, 0, 1, 100.0 / 9, {"1 procedure(s) rated MODERATE complexity"}},
      {"nothing over the thresholds",
       3,
       0,
       0,
       0.0,
       {"no procedures exceed the complexity thresholds"}},
      {"no procedures: counts are not read", 0, 3, 4, 0.0, {"no procedures to rate"}},
  };
  for (const ComplexityCase& c : cases) {
    const ComponentBreakdown got = OrvendalAnalyzer::_complexity_component(
        complexity_report(procedures(c.procedures), c.high, c.moderate), kWeights);
    EXPECT_EQ(got.name, "complexity") << c.what;
    // This comparison is exact, so reordering the multiplication and division in the component can
    // fail it by a last-bit difference.
    EXPECT_EQ(got.score, c.score) << c.what;
    EXPECT_EQ(got.weight, 1.5) << c.what;
    EXPECT_EQ(got.findings, c.findings) << c.what;
  }
}

// The totals are passed apart from the item lists, so a ratio such as 2 dead of 8 needs no list of
// 8 procedures, and a total of 0 can be combined with items that were found.
RedundancyReport redundancy_report(std::size_t dead, std::int64_t total_procedures,
                                   std::size_t unused, std::int64_t total_variables,
                                   std::vector<redundancy::CloneGroup> groups = {}) {
  RedundancyReport out;
  out.dead_items = dead_items(dead);
  out.total_procedures = total_procedures;
  out.unused_items = unused_items(unused);
  out.total_variables = total_variables;
  out.clone_groups = std::move(groups);
  return out;
}

// The ratios are 2 / 8 = 0.25 dead, 5 / 10 = 0.5 unused and 30 / 120 = 0.25 cloned; their sum of
// 1.0 over three gives 33.33. The statement total comes from the complexity report, the other
// figures from the redundancy report. A clone group counts with all its members, the first copy
// included: 3 * 10 statements, not 2 * 10.
TEST(RedundancyComponent, WorkedExampleIsTheMeanOfTheThreeRatios) {
  // 30 cloned statements of 120: a group of 3 members of 10 statements; 4 procedures of 30.
  const ComponentBreakdown got = OrvendalAnalyzer::_redundancy_component(
      redundancy_report(2, 8, 5, 10, {clone_group(10, {"A", "B", "C"})}),
      complexity_report(procedures(4, 30)), kWeights);
  EXPECT_EQ(got.name, "redundancy");
  EXPECT_EQ(got.score, 100.0 * ((0.25 + 0.5) + 0.25) / 3);
  EXPECT_NEAR(got.score, 33.333333, 1e-6);
  EXPECT_EQ(got.weight, 2.5);
  EXPECT_EQ(got.findings, (Findings{"2 dead procedure(s) (25% of all procedures)",
                                    "5 unused variable(s) (50% of all declared items)",
                                    "1 duplicate-paragraph clone group(s)"}));
}

TEST(RedundancyComponent, ClonedShareIsCappedAndZeroWithoutStatements) {
  const auto groups = std::vector{clone_group(50, {"A", "B", "C"})};
  const ComponentBreakdown over = OrvendalAnalyzer::_redundancy_component(
      redundancy_report(0, 4, 0, 0, groups), complexity_report(procedures(4, 10)), kWeights);
  EXPECT_EQ(over.score, 100.0 * 1.0 / 3);
  const ComponentBreakdown none = OrvendalAnalyzer::_redundancy_component(
      redundancy_report(0, 4, 0, 0, groups), complexity_report(procedures(4, 0)), kWeights);
  EXPECT_EQ(none.score, 0.0);
  EXPECT_EQ(none.findings, Findings{"1 duplicate-paragraph clone group(s)"});
}

// 1 of 8 is exactly 12.5%, a tie that goes down to the even 12, while 3 of 8 is 37.5% and goes up
// to the even 38. A total of 0 prints as 0%, but the finding still reports the 2 dead items.
TEST(RedundancyComponent, PercentagesRoundTheReportRatiosHalfToEven) {
  struct Case {
    std::size_t dead;
    std::int64_t total;
    const char* finding;
  };
  const std::vector<Case> cases = {
      {1, 8, "1 dead procedure(s) (12% of all procedures)"},
      {3, 8, "3 dead procedure(s) (38% of all procedures)"},
      {1, 3, "1 dead procedure(s) (33% of all procedures)"},
      {2, 0, "2 dead procedure(s) (0% of all procedures)"},
  };
  for (const Case& c : cases) {
    const ComponentBreakdown got = OrvendalAnalyzer::_redundancy_component(
        redundancy_report(c.dead, c.total, 0, 0), complexity_report({}), kWeights);
    EXPECT_EQ(got.findings, Findings{c.finding});
  }
}

// With nothing to report, the findings hold one fallback sentence instead of being empty.
TEST(RedundancyComponent, NothingFound) {
  const ComponentBreakdown got = OrvendalAnalyzer::_redundancy_component(
      redundancy_report(0, 5, 0, 7), complexity_report(procedures(5)), kWeights);
  EXPECT_EQ(got.score, 0.0);
  EXPECT_EQ(got.findings, Findings{"no dead code, unused variables, or clones found"});
}

// ALTER statements are counted in the program tree itself, while the other control-flow inputs
// come from reports, so this count is set by adding statements as direct children of the program.
std::unique_ptr<models::CobolProgram> program_with_alters(int alters) {
  auto program = std::make_unique<models::CobolProgram>("TESTPGM");
  for (int i = 0; i < alters; ++i)
    program->add_child(std::make_shared<models::AlterStatement>());
  return program;
}

struct ControlFlowCase {
  const char* what;
  double density;
  int alters;
  // The severity alone decides whether a risk counts here. A HIGH risk with mechanism CALL adds
  // its penalty, although the ranking of offenders ignores it.
  std::vector<recursion_risk::RecursionRisk> risks;
  // Divisor of the unreachable share. At 0 that penalty is 0, but the finding is still written.
  std::size_t procedures;
  std::vector<std::string> unreachable;
  double score;
  Findings findings;
};

// GO TO density costs 4 points per unit up to 40, an ALTER 15 up to 30, a HIGH risk 25 up to 50,
// and the unreachable share its percentage up to 30. With every penalty at its cap, 10.0 * 4 = 40,
// 2 * 15 = 30, 2 * 25 = 50 and 1 of 3 (33.3 cut to 30) add up to 150, which the overall cap brings
// down to 100. Findings show the uncapped figures, such as 12.5 or 3 ALTERs.
TEST(ControlFlowComponent, PenaltiesAreCappedOneByOneAndTogether) {
  const auto high = [](const char* mechanism) { return risk("HIGH", mechanism); };
  const std::vector<ControlFlowCase> cases = {
      {"GO TO density over the cap",
       12.5,
       0,
       {},
       4,
       {},
       40.0,
       {"GO TO density 12.5 per 100 statements"}},
      {"a density that prints as 0.0",
       0.04,
       0,
       {},
       4,
       {},
       0.16,
       {"GO TO density 0.0 per 100 statements"}},
      {"one ALTER", 0.0, 1, {}, 4, {}, 15.0, {"1 ALTER statement(s) in use"}},
      {"two ALTERs", 0.0, 2, {}, 4, {}, 30.0, {"2 ALTER statement(s) in use"}},
      {"three ALTERs", 0.0, 3, {}, 4, {}, 30.0, {"3 ALTER statement(s) in use"}},
      {"one HIGH risk",
       0.0,
       0,
       {high("PERFORM")},
       4,
       {},
       25.0,
       {"1 HIGH-severity recursion risk(s)"}},
      {"a HIGH CALL risk counts, a MEDIUM one does not",
       0.0,
       0,
       {high("PERFORM"), high("CALL"), risk("MEDIUM", "PERFORM")},
       4,
       {},
       50.0,
       {"2 HIGH-severity recursion risk(s)"}},
      {"three HIGH risks",
       0.0,
       0,
       {high("GOTO"), high("GOTO"), high("CALL")},
       4,
       {},
       50.0,
       {"3 HIGH-severity recursion risk(s)"}},
      {"one unreachable of four", 0.0, 0, {}, 4, {"P4"}, 25.0, {"1 unreachable procedure(s)"}},
      {"one unreachable of two", 0.0, 0, {}, 2, {"P2"}, 30.0, {"1 unreachable procedure(s)"}},
      {"unreachable without procedures", 0.0, 0, {}, 0, {"X"}, 0.0, {"1 unreachable procedure(s)"}},
      {"every penalty at its cap",
       10.0,
       2,
       {high("PERFORM"), high("GOTO")},
       3,
       {"P1"},
       100.0,
       {"GO TO density 10.0 per 100 statements", "2 ALTER statement(s) in use",
        "2 HIGH-severity recursion risk(s)", "1 unreachable procedure(s)"}},
      {"no smells",
       0.0,
       0,
       {risk("LOW", "GOTO")},
       4,
       {},
       0.0,
       {"no GO TO/ALTER/recursion/unreachable-code smells found"}},
  };
  for (const ControlFlowCase& c : cases) {
    const ComponentBreakdown got = OrvendalAnalyzer::_control_flow_component(
        *program_with_alters(c.alters), flow_report(c.unreachable), recursion_report(c.risks),
        complexity_report(procedures(c.procedures), 0, 0, c.density), kWeights);
    EXPECT_EQ(got.name, "control_flow") << c.what;
    // A few units in the last place are tolerated, because a product such as 0.04 * 4 need not be
    // the double nearest to 0.16.
    EXPECT_DOUBLE_EQ(got.score, c.score) << c.what;
    EXPECT_EQ(got.weight, 3.5) << c.what;
    EXPECT_EQ(got.findings, c.findings) << c.what;
  }
}

// Rounding works on the stored binary value. 2.45 is stored slightly above its decimal form and
// goes up to 2.5, whereas 0.25 is stored exactly, a tie that goes to the even digit and prints
// 0.2.
TEST(ControlFlowComponent, DensityPrintsWithOneCorrectlyRoundedDigit) {
  const std::vector<std::pair<double, const char*>> cases = {
      {2.0, "GO TO density 2.0 per 100 statements"},
      {2.45, "GO TO density 2.5 per 100 statements"},
      {0.25, "GO TO density 0.2 per 100 statements"},
      {12.345, "GO TO density 12.3 per 100 statements"},
  };
  for (const auto& [density, finding] : cases) {
    const ComponentBreakdown got = OrvendalAnalyzer::_control_flow_component(
        *program_with_alters(0), flow_report(), recursion_report({}),
        complexity_report(procedures(1), 0, 0, density), kWeights);
    EXPECT_EQ(got.findings, Findings{finding});
  }
}

// A procedure exactly at the limit is not over it: 50 statements pass and 51 count, giving 1 of 3.
// The component is called on an analyzer object because the limit belongs to that object, and the
// findings print it.
TEST(SizeComponent, CountsProceduresStrictlyOverTheThreshold) {
  const OrvendalAnalyzer analyzer;
  auto procs = procedures(3);
  procs[0].statement_count = 50;
  procs[1].statement_count = 51;
  procs[2].statement_count = 10;
  const ComponentBreakdown over = analyzer._size_component(complexity_report(procs), kWeights);
  EXPECT_EQ(over.name, "size");
  EXPECT_EQ(over.score, 100.0 * 1 / 3);
  EXPECT_EQ(over.weight, 4.5);
  EXPECT_EQ(over.findings, Findings{"1 procedure(s) over 50 statements"});

  procs[1].statement_count = 50;
  const ComponentBreakdown none = analyzer._size_component(complexity_report(procs), kWeights);
  EXPECT_EQ(none.score, 0.0);
  EXPECT_EQ(none.findings, Findings{"no procedures over 50 statements"});

  // A limit of 9 puts the lengths 50, 50 and 10 all over it, so the score is 3 of 3. The second
  // constructor argument sets the limit.
  const ComponentBreakdown small =
      OrvendalAnalyzer(std::nullopt, 9)._size_component(complexity_report(procs), kWeights);
  EXPECT_EQ(small.score, 100.0);
  EXPECT_EQ(small.findings, Findings{"3 procedure(s) over 9 statements"});

  // An empty report scores 0 with a finding of its own, which tells it apart from a program whose
  // procedures are all short enough.
  const ComponentBreakdown empty = analyzer._size_component(complexity_report({}), kWeights);
  EXPECT_EQ(empty.score, 0.0);
  EXPECT_EQ(empty.findings, Findings{"no procedures to rate"});
}

}  // namespace
}  // namespace ostrevan::analysis::orvendal
