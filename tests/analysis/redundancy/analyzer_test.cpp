#include "ostrevan/analysis/redundancy/redundancy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/cobol_source.hpp"

namespace ostrevan::analysis_tests {
namespace {

using analysis::redundancy::CloneGroup;
using analysis::redundancy::RedundancyAnalyzer;
using analysis::redundancy::RedundancyReport;

// "TYPE_1 3 A,B" per group.
std::vector<std::string> groups_of(const RedundancyReport& report) {
  std::vector<std::string> out;
  for (const CloneGroup& group : report.clone_groups) {
    std::string line = group.clone_type + " " + std::to_string(group.statement_count) + " ";
    for (std::size_t i = 0; i < group.members.size(); ++i)
      line += (i ? "," : "") + group.members[i].name;
    out.push_back(line);
  }
  return out;
}

TEST(RedundancyAnalyzer, ProgramWithoutProcedureDivisionKeepsTheHostFindings) {
  const ParseResult parsed =
      parse_cobol(fixed_format("IDENTIFICATION DIVISION.\nPROGRAM-ID. NOPROC.\nDATA DIVISION.\n"
                               "WORKING-STORAGE SECTION.\n01 WS-A PIC X.\n01 WS-B PIC X.\n"),
                  "noproc.cbl");
  const RedundancyReport report = RedundancyAnalyzer().analyze(*parsed.program);
  EXPECT_EQ(report.program_name, "NOPROC");
  EXPECT_TRUE(report.clone_groups.empty());
  EXPECT_EQ(report.total_variables, 2);
  EXPECT_EQ(report.unused_items.size(), 2u);
}

TEST(RedundancyAnalyzer, IdenticalParagraphsFormOneExactGroup) {
  const ParseResult parsed =
      parse_program("WORKING-STORAGE SECTION.\n01 WS-A PIC 9.\n01 WS-B PIC 9.\n",
                    "A.\n    MOVE 1 TO WS-A.\n    ADD 1 TO WS-B.\n    DISPLAY WS-A.\n"
                    "B.\n    MOVE 1 TO WS-A.\n    ADD 1 TO WS-B.\n    DISPLAY WS-A.\n"
                    "C.\n    MOVE 1 TO WS-A.\n    ADD 1 TO WS-B.\n    DISPLAY WS-A.\n");
  const RedundancyReport report = RedundancyAnalyzer().analyze(*parsed.program);
  EXPECT_EQ(groups_of(report), std::vector<std::string>{"TYPE_1 3 A,B,C"});
  EXPECT_EQ(report.cloned_statement_count(), 9);
}

}  // namespace
}  // namespace ostrevan::analysis_tests
