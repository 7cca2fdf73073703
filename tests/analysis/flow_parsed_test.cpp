// The flow analyses on parsed COBOL source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::analysis {
namespace {

using Names = std::vector<std::string>;

// A program named PROG whose PROCEDURE DIVISION holds `body` (fixed format, from column 8).
ParseResult parse_procedure(const std::string& body) {
  // Seven blanks put the division headers in column 8, where fixed format begins area A. `body` is
  // appended unchanged, so a case has to bring its own indentation and line ends: paragraph names
  // at column 8, statements at column 12.
  const std::string source =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. PROG.\n"
      "       PROCEDURE DIVISION.\n" +
      body;
  return parse_cobol(source, "prog.cbl");
}

// Statements before the first paragraph act as the entry point, so a paragraph needs a path from
// there, or from the first paragraph when there is no lead code. Names are compared in report
// order, and an empty list means that the whole program is reached.
TEST(FlowOnParsedSource, Unreachable) {
  struct Case {
    const char* name;
    const char* body;
    Names unreachable;
  };
  // In the first two cases the performed paragraph returns to its caller, which then stops, so the
  // paragraph written after it is not reached by falling through. In the GO TO case A jumps over
  // B, and C's jump to itself does not bring B back. PERFORM A THRU C reaches B because B lies
  // between the two ends, while D lies past the range.
  const Case cases[] = {
      {"lead PERFORM then STOP RUN",
       "           PERFORM A.\n"
       "           STOP RUN.\n"
       "       A.\n"
       "           DISPLAY 'A'.\n"
       "       B.\n"
       "           DISPLAY 'B'.\n",
       {"B"}},
      {"section lead PERFORM",
       "       MAIN SECTION.\n"
       "           PERFORM X.\n"
       "           STOP RUN.\n"
       "       X.\n"
       "           DISPLAY 'X'.\n"
       "       Y.\n"
       "           DISPLAY 'Y'.\n",
       {"Y"}},
      {"pure fall-through",
       "       A.\n"
       "           DISPLAY 'A'.\n"
       "       B.\n"
       "           DISPLAY 'B'.\n"
       "       C.\n"
       "           STOP RUN.\n",
       {}},
      {"GO TO loop",
       "       A.\n"
       "           GO TO C.\n"
       "       B.\n"
       "           DISPLAY 'B'.\n"
       "       C.\n"
       "           IF X > 1 GO TO C END-IF.\n"
       "           STOP RUN.\n",
       {"B"}},
      {"PERFORM THRU",
       "       MAIN-PARA.\n"
       "           PERFORM A THRU C.\n"
       "           STOP RUN.\n"
       "       A.\n"
       "           DISPLAY 'A'.\n"
       "       B.\n"
       "           DISPLAY 'B'.\n"
       "       C.\n"
       "           EXIT.\n"
       "       D.\n"
       "           DISPLAY 'D'.\n",
       {"D"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ParseResult parsed = parse_procedure(test.body);
    const auto report = program_flow::ProgramFlowAnalyzer().analyze(*parsed.program);
    EXPECT_EQ(report.unreachable_nodes, test.unreachable);
  }
}

TEST(FlowOnParsedSource, RecursionRisks) {
  // The CALL literal equals the PROGRAM-ID that parse_procedure writes, which makes it a
  // self-call. MAIN-PARA jumps into LOOP-1, but nothing jumps back to it, so it stays out of the
  // GO TO cycle. LOOP-1 reaches LOOP-2 by falling through, and the conditional jump to DONE gives
  // the loop its exit, hence LOW.
  const ParseResult parsed = parse_procedure(
      "       MAIN-PARA.\n"
      "           PERFORM A.\n"
      "           CALL 'PROG'.\n"
      "           GO TO LOOP-1.\n"
      "       A.\n"
      "           PERFORM B.\n"
      "       B.\n"
      "           PERFORM A.\n"
      "       LOOP-1.\n"
      "           DISPLAY 'L'.\n"
      "       LOOP-2.\n"
      "           IF X > 1 GO TO DONE END-IF.\n"
      "           GO TO LOOP-1.\n"
      "       DONE.\n"
      "           STOP RUN.\n");
  const auto report = recursion_risk::RecursionRiskAnalyzer().analyze(*parsed.program);
  Names lines;
  for (const auto& risk : report.risks)
    lines.push_back(risk.mechanism + " " + risk.severity + " " +
                    core::json::dumps(program_flow::Json(risk.procedures)));
  // The risks come grouped by mechanism, PERFORM, then GOTO, then CALL, although the CALL stands
  // before the loop in the source.
  EXPECT_EQ(lines, (Names{R"(PERFORM HIGH ["A", "B"])", R"(GOTO LOW ["LOOP-1", "LOOP-2"])",
                          R"(CALL HIGH ["MAIN-PARA"])"}));
}

}  // namespace
}  // namespace ostrevan::analysis
