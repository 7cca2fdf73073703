// The whole debt report of a parsed program, against its checked-in JSON text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ostrevan/analysis/orvendal/orvendal.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::analysis::orvendal {
namespace {

// Binary mode keeps the line endings as stored, which matters for a text comparison. A file that
// cannot be opened is recorded as a failure, but the function goes on and returns an empty string.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(OSTREVAN_FIXTURES_DIR) + "/orvendal/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OrvendalReportFixture, WholeReportOfAProgramWithEverySmell) {
  const ParseResult parsed = parse_cobol(read_fixture("debt.cbl"), "debt.cbl");
  // Errors or skipped statements stop the test here, since a partly parsed program would show up
  // as a confusing difference in the report.
  ASSERT_TRUE(parsed.errors.empty());
  ASSERT_TRUE(parsed.statements_skipped.empty());
  const OrvendalReport report = OrvendalAnalyzer().analyze(*parsed.program);
  // The dump has no final line break, so one is added to match the end of the checked-in text.
  EXPECT_EQ(core::json::dumps(report.to_dict(), 2) + "\n", read_fixture("debt.expected.json"));
}

// Supplying the sub-reports must not change the result. The flow report is computed first because
// the complexity and recursion analyses take it too. The reports are passed by pointer, so they
// have to outlive the call.
TEST(OrvendalReportFixture, ReportsComputedByTheCallerGiveTheSameReport) {
  const ParseResult parsed = parse_cobol(read_fixture("debt.cbl"), "debt.cbl");
  const models::CobolProgram& program = *parsed.program;
  const ProgramFlowReport flow = program_flow::ProgramFlowAnalyzer().analyze(program);
  const ComplexityReport complexity = complexity::ComplexityAnalyzer().analyze(program, &flow);
  const RedundancyReport redundancy = redundancy::RedundancyAnalyzer().analyze(program);
  const RecursionRiskReport recursion =
      recursion_risk::RecursionRiskAnalyzer().analyze(program, &flow);
  const OrvendalAnalyzer analyzer;
  EXPECT_EQ(analyzer
                .analyze(program, {.flow_report = &flow,
                                   .complexity_report = &complexity,
                                   .redundancy_report = &redundancy,
                                   .recursion_report = &recursion})
                .to_dict(),
            analyzer.analyze(program).to_dict());
}

}  // namespace
}  // namespace ostrevan::analysis::orvendal
