/*
 * Runs small texts with >>IF, >>ELSE, >>END-IF and >>DEFINE lines through
 * preprocess_conditional_compilation and compares the resulting text, symbols and warnings.
 * Directive lines and lines of branches not taken become empty instead of disappearing, so a line
 * keeps its number for later steps. Warnings and final symbols come back through pointers in the
 * options, which a test sets only when it checks them.
 */
#include "ostrevan/preprocess/conditional.hpp"

#include "ostrevan/preprocess/models.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ostrevan::core::Diagnostic;
using ostrevan::preprocess::preprocess_conditional_compilation;
using ostrevan::preprocess::warning_texts;
using Symbols = std::map<std::string, std::string>;

// The fixed label shows up as the "x.cpy:" prefix of warning texts. With a null list the caller
// gets no warnings back.
std::string run(const std::string& text, const Symbols& symbols,
                std::vector<Diagnostic>* warnings = nullptr) {
  return preprocess_conditional_compilation(text, symbols,
                                            {.warnings = warnings, .source_label = "x.cpy"});
}

TEST(ConditionalCompilation, SelectsBranchesAndKeepsTheLineCount) {
  struct Case {
    const char* name;
    Symbols symbols;
    std::string expected;
  };
  // Written as the file holds it: sequence numbers, directives in Area B.
  const std::string source =
      "000100 >>IF DB2 DEFINED\n"
      "000200     EXEC SQL INCLUDE SQLCA END-EXEC.\n"
      "000300 >>ELSE\n"
      "000400     COPY FILEIO.\n"
      "000500 >>END-IF\n"
      "000600 >>IF ENV = 'PROD' AND NOT TRACE DEFINED\n"
      "000700     DISPLAY 'PROD'.\n"
      "000800 >>END-IF\n"
      "000900     DISPLAY 'ALWAYS'.\n";
  const std::vector<Case> cases = {
      {"nothing defined",
       {},
       "\n\n\n000400     COPY FILEIO.\n\n\n\n\n000900     DISPLAY 'ALWAYS'.\n"},
      {"defined, lower-case name",
       {{"db2", ""}, {"ENV", "prod"}},
       "\n000200     EXEC SQL INCLUDE SQLCA END-EXEC.\n\n\n\n\n000700     DISPLAY 'PROD'.\n\n"
       "000900     DISPLAY 'ALWAYS'.\n"},
      {"AND NOT",
       {{"ENV", "PROD"}, {"TRACE", "1"}},
       "\n\n\n000400     COPY FILEIO.\n\n\n\n\n000900     DISPLAY 'ALWAYS'.\n"},
  };
  for (const auto& c : cases) {
    std::vector<Diagnostic> warnings;
    EXPECT_EQ(run(source, c.symbols, &warnings), c.expected) << c.name;
    EXPECT_TRUE(warnings.empty()) << c.name;
  }
}

TEST(ConditionalCompilation, DefinesAreLocalToTheTextAndReported) {
  const Symbols symbols = {{"KEEP", "1"}};
  // Starts empty, so whatever it holds afterwards was written by the call.
  Symbols final_symbols;
  const std::string result = preprocess_conditional_compilation(
      " >>DEFINE MODE AS 'TEST'\n >>IF MODE = 'TEST'\n MOVE 1 TO X.\n >>END-IF\n >>DEFINE KEEP AS "
      "OFF\n",
      symbols, {.final_symbols = &final_symbols});
  EXPECT_EQ(result, "\n\n MOVE 1 TO X.\n\n\n");
  EXPECT_EQ(symbols, (Symbols{{"KEEP", "1"}}));  // the caller's symbols are never changed
  // MODE is stored without its quotes, and OFF removes KEEP instead of storing a value.
  EXPECT_EQ(final_symbols, (Symbols{{"MODE", "TEST"}}));
}

TEST(ConditionalCompilation, NestedBranchesAndUnbalancedDirectives) {
  std::vector<Diagnostic> warnings;
  const std::string result =
      run(" >>IF A DEFINED\n >>IF B DEFINED\n AB.\n >>ELSE\n A-ONLY.\n >>END-IF\n >>ELSE\n NONE.\n "
          ">>END-IF\n",
          {{"A", ""}}, &warnings);
  EXPECT_EQ(result, "\n\n\n\n A-ONLY.\n\n\n\n\n");
  EXPECT_TRUE(warnings.empty());

  // Emptied so that the exact list below holds the second run alone.
  warnings.clear();
  EXPECT_EQ(run(" >>END-IF\n >>ELSE\n >>IF A ZAPPED\n X.\n", {}, &warnings), "\n\n\n\n");
  // The unclosed >>IF is reported last, since that is known only at the end of the text, yet it
  // carries the line of the >>IF.
  EXPECT_EQ(warning_texts(warnings),
            (std::vector<std::string>{
                "x.cpy:1: >>END-IF without >>IF",
                "x.cpy:2: >>ELSE without >>IF",
                "x.cpy:3: cannot read the >>IF condition '>>IF A ZAPPED'; taken as false",
                "x.cpy:3: >>IF without >>END-IF",
            }));
}

TEST(ConditionalCompilation, DiagnosticsNameTheLinesOfTheFileAsWritten) {
  // A copybook's text lost its comment lines: its lines 1, 2, 3 were lines 2, 5, 6 of the file.
  const std::vector<std::int64_t> numbers = {2, 5, 6};
  std::vector<Diagnostic> warnings;
  (void)preprocess_conditional_compilation(
      " >>IF A DEFINED\n >>ELSE\n >>ELSE\n", {},
      {.warnings = &warnings, .source_label = "x.cpy", .line_numbers = &numbers});
  // Stops here on a wrong count, before the elements are indexed.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].code, ostrevan::core::DiagnosticCode::conditional_directive);
  EXPECT_EQ(warnings[0].file, "x.cpy");
  ASSERT_TRUE(warnings[0].location);
  EXPECT_EQ(warnings[0].location->line, 6);
  EXPECT_EQ(warnings[0].text(), "x.cpy:6: second >>ELSE for the >>IF of line 2");
  EXPECT_EQ(warnings[1].text(), "x.cpy:2: >>IF without >>END-IF");
}

// Here >>IF stands behind *> and is only a comment. The CRLF endings and the last line without a
// newline must come back unchanged as well.
TEST(ConditionalCompilation, TextWithoutDirectivesAndOtherDirectivesAreKept) {
  const std::string text = "      *> >>IF X\r\n       >>SOURCE FORMAT FIXED\r\n       MOVE A TO B.";
  EXPECT_EQ(run(text, {}), text);
}

}  // namespace
