/*
 * Checks how a redundancy report turns its item lists and totals into counts, ratios and JSON. The
 * tests fill the report's fields by hand, without running an analysis, and then read the accessors
 * or the dictionary, whose summary is derived from the same fields. Whole JSON texts are compared
 * where key order and the form of numbers matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan::analysis::redundancy {
namespace {

using Json = nlohmann::ordered_json;

// Repeats one fixed item, because the ratios depend only on how many there are. The name and
// position reappear in the expected JSON of the dictionary test, so the two must change together.
std::vector<dead_code::DeadCodeItem> dead(std::size_t count) {
  return std::vector<dead_code::DeadCodeItem>(count,
                                              {"P", "PARAGRAPH", core::SourceLocation(4, 8)});
}

std::vector<unused_variables::UnusedVariableItem> unused(std::size_t count) {
  return std::vector<unused_variables::UnusedVariableItem>(
      count, {"WS-X", 5, "WORKING-STORAGE", core::SourceLocation(9, 12)});
}

TEST(RedundancyReport, DefaultReportGivesEmptyListsAndZeroSummary) {
  // A fresh report has an empty program name, not a null one, and its zero totals give ratios of
  // 0.0 instead of a division by zero.
  EXPECT_EQ(core::json::dumps(RedundancyReport().to_dict()),
            R"({"program_name": "", "dead_code": [], "unused_variables": [], "clone_groups": [], )"
            R"("summary": {"total_procedures": 0, "dead_procedure_count": 0, "dead_ratio": 0.0, )"
            R"("total_variables": 0, "unused_variable_count": 0, "unused_ratio": 0.0, )"
            R"("clone_group_count": 0, "cloned_statement_count": 0}})");
}

TEST(RedundancyReport, RatiosAreRawAndRoundedOnlyInTheSummary) {
  struct Case {
    std::size_t count;
    std::int64_t total;
    double raw;
    double rounded;
  };
  // A total of 0 gives 0.0 even with items present. The ties 0.03125 and 0.09375 are exact in
  // binary and go to the even digit, 0.0312 and 0.0938. 7/160 looks like the tie 0.04375, but its
  // nearest double lies just below, so it becomes 0.0437.
  const std::vector<Case> cases = {
      {2, 0, 0.0, 0.0},          {1, 32, 0.03125, 0.0312},    {3, 32, 0.09375, 0.0938},
      {2, 3, 2.0 / 3.0, 0.6667}, {7, 160, 7.0 / 160, 0.0437}, {5, 5, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.total));
    RedundancyReport report;
    report.dead_items = dead(c.count);
    report.total_procedures = c.total;
    report.unused_items = unused(c.count);
    report.total_variables = c.total;
    EXPECT_EQ(report.dead_ratio(), c.raw);
    EXPECT_EQ(report.unused_ratio(), c.raw);
    const Json summary = report.to_dict()["summary"];
    EXPECT_EQ(summary["dead_ratio"].get<double>(), c.rounded);
    EXPECT_EQ(summary["unused_ratio"].get<double>(), c.rounded);
    EXPECT_EQ(summary["dead_procedure_count"], c.count);
    EXPECT_EQ(summary["unused_variable_count"], c.count);
  }
}

TEST(RedundancyReport, ClonedStatementsCountEveryMember) {
  RedundancyReport report;
  const CloneMember member{"A", core::SourceLocation(1, 8)};
  report.clone_groups.push_back(CloneGroup{"TYPE_1", 4, {member, member}});
  report.clone_groups.push_back(CloneGroup{"TYPE_2", 3, {member, member, member}});
  // The statement count of a group applies to each member: 4 * 2 + 3 * 3 = 17.
  EXPECT_EQ(report.cloned_statement_count(), 17);
  const Json summary = report.to_dict()["summary"];
  EXPECT_EQ(summary["clone_group_count"], 2);
  EXPECT_EQ(summary["cloned_statement_count"], 17);
}

TEST(RedundancyReport, DictionariesKeepTheirKeyOrderAndEmbedTheItemDictionaries) {
  RedundancyReport report;
  report.program_name = std::nullopt;
  report.dead_items = dead(1);
  report.total_procedures = 4;
  report.unused_items = unused(1);
  report.total_variables = 8;
  report.clone_groups.push_back(
      CloneGroup{"TYPE_1", 3, {{"A-PARA", core::SourceLocation(10, 8)}, {"B-PARA", std::nullopt}}});
  // A group without members still counts as a group but adds 5 * 0 statements, so the summary
  // shows two groups and 3 * 2 = 6 cloned statements.
  report.clone_groups.push_back(CloneGroup{"TYPE_2", 5});
  EXPECT_EQ(
      core::json::dumps(report.to_dict()),
      R"({"program_name": null, "dead_code": [{"name": "P", "type": "PARAGRAPH", "location": )"
      R"({"line": 4, "column": 8}, "reason": "unreferenced"}], "unused_variables": [{"name": )"
      R"("WS-X", "level": 5, "section": "WORKING-STORAGE", "location": {"line": 9, "column": )"
      R"(12}}], "clone_groups": [{"clone_type": "TYPE_1", "statement_count": 3, "members": )"
      R"([{"name": "A-PARA", "location": {"line": 10, "column": 8}}, {"name": "B-PARA", )"
      R"("location": null}]}, {"clone_type": "TYPE_2", "statement_count": 5, "members": []}], )"
      R"("summary": {"total_procedures": 4, "dead_procedure_count": 1, "dead_ratio": 0.25, )"
      R"("total_variables": 8, "unused_variable_count": 1, "unused_ratio": 0.125, )"
      R"("clone_group_count": 2, "cloned_statement_count": 6}})");
}

}  // namespace
}  // namespace ostrevan::analysis::redundancy
