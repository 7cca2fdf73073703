// The ranking of the worst procedures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/orvendal/debt_reports.hpp"

namespace ostrevan::analysis::orvendal {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

// Holds the four inputs of the ranking. A test fills in the reports it needs, and a
// default-constructed report stands for one without findings.
struct Reports {
  ComplexityReport complexity;
  RedundancyReport redundancy;
  ProgramFlowReport flow;
  RecursionRiskReport recursion;

  // Leaving out top_n asks for the whole ranking.
  std::vector<OffenderProcedure> rank(std::optional<std::int64_t> top_n = std::nullopt) const {
    return OrvendalAnalyzer::_top_offenders(complexity, redundancy, flow, recursion, top_n);
  }
};

Names names_of(const std::vector<OffenderProcedure>& offenders) {
  Names out;
  for (const auto& offender : offenders)
    out.push_back(offender.name);
  return out;
}

// HIGH gives 30 points, MODERATE 10, a GO TO 3, dead code 20, clone membership 15, being
// unreachable 20 and a recursion cycle 25. WORST gets 30 + 2 * 3 + 20 + 20 = 76 and TWIN 15 + 25 =
// 40. LOW-1 has no points and is left out. OTHER is a clone member but not in the complexity
// report, so it gets no entry.
TEST(TopOffenders, PointsAndReasonsAccumulateInStepOrder) {
  Reports reports;
  reports.complexity = complexity_report(
      {procedure("WORST", "HIGH", 14, 2), procedure("MID", "MODERATE", 7), procedure("LOW-1"),
       procedure("TWIN", "LOW"), procedure("ALL", "HIGH", 12, 1)});
  reports.redundancy.dead_items = {dead("WORST"), dead("ALL")};
  reports.redundancy.clone_groups = {clone_group(4, {"TWIN", "ALL", "OTHER"})};
  reports.flow = flow_report({"WORST", "ALL"});
  reports.recursion = recursion_report({risk("HIGH", "PERFORM", {"TWIN", "ALL"})});

  const auto offenders = reports.rank();
  ASSERT_EQ(names_of(offenders), (Names{"ALL", "WORST", "TWIN", "MID"}));
  EXPECT_EQ(offenders[0].severity, 113.0);  // 30 + 3 + 20 + 15 + 20 + 25
  EXPECT_EQ(offenders[1].severity, 76.0);
  EXPECT_EQ(offenders[1].reasons,
            (Names{"complexity 14 (HIGH)", "2 GO TO(s)", "dead code (unreferenced)",
                   "unreachable from any entry point"}));
  EXPECT_EQ(offenders[1].location, reports.complexity.procedures[0].location);
  EXPECT_EQ(offenders[2].severity, 40.0);
  EXPECT_EQ(offenders[2].reasons, (Names{"member of a duplicate-paragraph clone group",
                                         "member of a no-escape recursion cycle"}));
  EXPECT_EQ(offenders[3].severity, 10.0);
  EXPECT_EQ(offenders[3].reasons, Names{"complexity 7 (MODERATE)"});
}

// Nothing here may score. The names "para-a" and "PARA-A " miss PARA-A by case and by a trailing
// space, "high" is not the severity HIGH, and NOT-RATED has no entry in the complexity report. A
// HIGH risk with mechanism CALL adds no points here, though it does count in the control-flow
// component.
TEST(TopOffenders, OnlyHighNonCallRisksAndExactNamesOfTheComplexityReportCount) {
  Reports reports;
  reports.complexity =
      complexity_report({procedure("PARA-A"), procedure("CALLER"), procedure("LOOPER")});
  reports.redundancy.dead_items = {dead("para-a"), dead("NOT-RATED")};
  reports.redundancy.clone_groups = {clone_group(3, {"NOT-RATED", "PARA-A "})};
  reports.flow = flow_report({"NOT-RATED"});
  reports.recursion =
      recursion_report({risk("HIGH", "CALL", {"CALLER"}), risk("MEDIUM", "PERFORM", {"LOOPER"}),
                        risk("high", "GOTO", {"LOOPER"}), risk("HIGH", "GOTO", {"NOT-RATED"})});
  EXPECT_TRUE(reports.rank().empty());
}

TEST(TopOffenders, SortsBySeverityThenNameAndKeepsReportOrderOnFullTies) {
  Reports reports;
  auto first_x = procedure("X", "HIGH", 11);
  first_x.location = core::SourceLocation(100, 8);
  auto second_x = procedure("X", "HIGH", 11);
  second_x.location = core::SourceLocation(200, 8);
  reports.complexity =
      complexity_report({procedure("B-PARA", "HIGH", 11), first_x, procedure("A-PARA", "HIGH", 11),
                         procedure("C", "HIGH", 11, 2), second_x, procedure("1-PARA", "HIGH", 11)});
  const auto offenders = reports.rank();
  EXPECT_EQ(names_of(offenders), (Names{"C", "1-PARA", "A-PARA", "B-PARA", "X", "X"}));
  EXPECT_EQ(offenders[4].location->line, 100);
  EXPECT_EQ(offenders[5].location->line, 200);
  // A cut through a full tie keeps the earlier procedure.
  const auto cut = reports.rank(5);
  EXPECT_EQ(names_of(cut), (Names{"C", "1-PARA", "A-PARA", "B-PARA", "X"}));
  EXPECT_EQ(cut[4].location->line, 100);
}

// P1 has 8 GO TOs and P8 has 1, so the points run from 24 down to 3 and all eight are ranked. A
// negative top_n drops that many from the end: -2 leaves 8 - 2 = 6, while -8 and -20 leave none.
TEST(TopOffenders, TopNSlicesLikeAListSlice) {
  Reports reports;
  std::vector<complexity::ProcedureComplexity> procs;
  for (int i = 1; i <= 8; ++i)
    procs.push_back(procedure("P" + std::to_string(i), "LOW", 1, 9 - i));  // P1 is the worst
  reports.complexity = complexity_report(procs);
  struct Case {
    std::optional<std::int64_t> top_n;
    Names names;
  };
  const std::vector<Case> cases = {
      {5, {"P1", "P2", "P3", "P4", "P5"}},
      {8, {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
      {20, {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
      {std::nullopt, {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
      {0, {}},
      {-2, {"P1", "P2", "P3", "P4", "P5", "P6"}},
      {-8, {}},
      {-20, {}},
  };
  // The 999 is printed in a failure message for the row without a limit; it is never passed to the
  // ranking.
  for (const Case& c : cases)
    EXPECT_EQ(names_of(reports.rank(c.top_n)), c.names) << (c.top_n ? *c.top_n : 999);

  // A limit larger than the ranking returns what there is, here 3 entries for a limit of 5.
  reports.complexity.procedures.resize(3);
  EXPECT_EQ(names_of(reports.rank(5)), (Names{"P1", "P2", "P3"}));
}

TEST(TopOffenders, EmptyReportsGiveNoOffenders) {
  EXPECT_TRUE(Reports{}.rank(5).empty());
}

}  // namespace
}  // namespace ostrevan::analysis::orvendal
