// Lexing faults found in real programs: compiler-options lines, continued literals, the comma
// as decimal point. One fixture each, every token compared.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ostrevan/lexer.hpp"
#include "support/token_rows.hpp"

namespace {

using ostrevan::core::SourceLocation;
using ostrevan::lexer::LexResult;
using ostrevan::lexer::tokenize;
using ostrevan::lexer::TokenType;
using T = TokenType;

using Row = ostrevan::test_support::TokenRow;

// One source text with what the lexer must report for it. The cases are built by aggregate
// initialization in field order, so a new field belongs at the end with a default, like
// decimal_point_is_comma; a case that leaves that one out expects an empty list.
struct Case {
  // Becomes the last part of the gtest name through the lambda that closes the suite, so it must
  // be unique among the cases and hold just letters, digits and underscores.
  const char* name;
  std::string source;
  // A row gives type, value, line and column, with lines and columns counted from 1. Literals add
  // a fifth entry, their spelling in the source: under the decimal comma 1,5 has the value 1.5 but
  // the spelling 1,5, and a string literal keeps its quotes there.
  std::vector<Row> tokens;
  // The DECIMAL-POINT words that switched literals to the decimal comma.
  std::vector<SourceLocation> decimal_point_is_comma = {};
};

// gtest prints the parameter of a failing case through this operator, found by argument-dependent
// lookup because it shares the namespace of Case. Without it the message would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

class LexerFaultsTest : public ::testing::TestWithParam<Case> {};

TEST_P(LexerFaultsTest, LexesEveryToken) {
  const Case& c = GetParam();
  // No options are passed, so each text is read in the default fixed format: code from column 8,
  // and a hyphen in column 7 to continue the line above.
  const LexResult result = tokenize(c.source);
  ostrevan::test_support::expect_no_diagnostics(result);
  ostrevan::test_support::expect_tokens(result, c.tokens);
  // Compared in every case, so a text without the clause also checks that no switch was recorded.
  // In the decimal_point_is_comma case the single entry is 1:23, where the word DECIMAL-POINT
  // starts.
  EXPECT_EQ(result.decimal_point_is_comma, c.decimal_point_is_comma);
}

// Fixed-format lines given from column 8 (Area A) on.
std::string area_a(std::initializer_list<std::string_view> lines) {
  // The expected columns count from the start of the full line, not of the given text: a text
  // without leading blanks begins in column 8, and "    MOVE 1,5 TO A." has MOVE in column 12 and
  // the 1 in column 17.
  std::string text;
  for (const auto line : lines) {
    text += "       ";
    text += line;
    text += '\n';
  }
  return text;
}

// A literal whose closing quote stands in column 72, then a continuation line starting "".
std::string quote_in_column_72() {
  // Eleven blanks, MOVE, a blank, the opening quote in column 17 and AB make 19 characters.
  std::string first = "           MOVE \"AB";
  // Adds 71 - 19 = 52 letters, so that the next character lands in column 72. The prefix must not
  // grow past 71 characters, as the unsigned subtraction would wrap round to a huge count.
  first.append(71 - first.size(), 'C');
  first += '"';
  // The first of the two quotes resumes the literal, and the second pairs with the quote in column
  // 72. The value therefore has one quote before DEF, while the expected spelling has two.
  return first + "\n      -    \"\"DEF\" TO TXT.\n";
}

// Must stay as long as the run that quote_in_column_72 appends; a change to its 19-character
// prefix has to be made here too.
const std::string kCs(71 - 19, 'C');  // from column 20 to 71

// Several cases pair a construct with its near miss. PROCESS opens an options line on its own, but
// is a plain word before a period or SECTION. An options line without options still yields a
// COMMENT_ENTRY, empty and placed right after the word: process in column 7 puts it in column 14.
// The period ending "MOVE 7." is a decimal point because the continuation brings 25, giving 7.25.
// With the decimal comma on, T(I,2) still holds a COMMA, since no digit precedes it, and so does
// the 1 that ends its line with a comma.
INSTANTIATE_TEST_SUITE_P(
    Faults, LexerFaultsTest,
    ::testing::Values(Case{"compiler_options_lines_in_any_column",
                           "       CBL APOST,NODYNAM\n"
                           "CBL NODYNAM,LIB\n"
                           "000100 PROCESS ARITH(EXTEND) TRUNC(BIN) *> batch options\n"
                           "      process\n"
                           "       IDENTIFICATION DIVISION.\n",
                           {{T::IDENTIFIER, "CBL", 1, 8},
                            {T::COMMENT_ENTRY, "APOST,NODYNAM", 1, 12},
                            {T::IDENTIFIER, "CBL", 2, 1},
                            {T::COMMENT_ENTRY, "NODYNAM,LIB", 2, 5},
                            {T::IDENTIFIER, "PROCESS", 3, 8},
                            {T::COMMENT_ENTRY, "ARITH(EXTEND) TRUNC(BIN)", 3, 16},
                            {T::IDENTIFIER, "process", 4, 7},
                            {T::COMMENT_ENTRY, "", 4, 14},
                            {T::IDENTIFIER, "IDENTIFICATION", 5, 8},
                            {T::IDENTIFIER, "DIVISION", 5, 23},
                            {T::PERIOD, ".", 5, 31}}},
                      Case{"options_line_after_end_program",
                           area_a({"END PROGRAM ONE.", "CBL RENT", "PROCESS.", "PROCESS SECTION."}),
                           {{T::IDENTIFIER, "END", 1, 8},
                            {T::IDENTIFIER, "PROGRAM", 1, 12},
                            {T::IDENTIFIER, "ONE", 1, 20},
                            {T::PERIOD, ".", 1, 23},
                            {T::IDENTIFIER, "CBL", 2, 8},
                            {T::COMMENT_ENTRY, "RENT", 2, 12},
                            // A paragraph and a section named PROCESS stay words.
                            {T::IDENTIFIER, "PROCESS", 3, 8},
                            {T::PERIOD, ".", 3, 15},
                            {T::IDENTIFIER, "PROCESS", 4, 8},
                            {T::IDENTIFIER, "SECTION", 4, 16},
                            {T::PERIOD, ".", 4, 23}}},
                      Case{"numeric_literal_continued_over_a_period_line",
                           "           MOVE 123\n"
                           "      -    .\n"
                           "      -    456 TO AMT.\n"
                           "           MOVE 7.\n"
                           "      -    25 TO AMT.\n",
                           {{T::MOVE, "MOVE", 1, 12},
                            {T::NUMERIC_LITERAL, "123.456", 1, 17, "123.456"},
                            {T::TO, "TO", 3, 16},
                            {T::IDENTIFIER, "AMT", 3, 19},
                            {T::PERIOD, ".", 3, 22},
                            {T::MOVE, "MOVE", 4, 12},
                            {T::NUMERIC_LITERAL, "7.25", 4, 17, "7.25"},
                            {T::TO, "TO", 5, 15},
                            {T::IDENTIFIER, "AMT", 5, 18},
                            {T::PERIOD, ".", 5, 21}}},
                      Case{"doubled_quote_split_at_column_72",
                           quote_in_column_72(),
                           {{T::MOVE, "MOVE", 1, 12},
                            {T::STRING_LITERAL, "AB" + kCs + "\"DEF", 1, 17,
                             "\"AB" + kCs + "\"\"DEF\""},
                            {T::TO, "TO", 2, 19},
                            {T::IDENTIFIER, "TXT", 2, 22},
                            {T::PERIOD, ".", 2, 25}}},
                      Case{"decimal_point_is_comma",
                           area_a({"SPECIAL-NAMES. DECIMAL-POINT IS COMMA.", "PROCEDURE DIVISION.",
                                   "    MOVE 1,5 TO A. ADD 1 , 5 TO A.",
                                   "    COMPUTE A = -,25 + T(I,2).", "    MOVE 3,0E+2 TO A 1,"}),
                           {{T::IDENTIFIER, "SPECIAL-NAMES", 1, 8},
                            {T::PERIOD, ".", 1, 21},
                            {T::IDENTIFIER, "DECIMAL-POINT", 1, 23},
                            {T::IDENTIFIER, "IS", 1, 37},
                            {T::IDENTIFIER, "COMMA", 1, 40},
                            {T::PERIOD, ".", 1, 45},
                            {T::IDENTIFIER, "PROCEDURE", 2, 8},
                            {T::IDENTIFIER, "DIVISION", 2, 18},
                            {T::PERIOD, ".", 2, 26},
                            {T::MOVE, "MOVE", 3, 12},
                            {T::NUMERIC_LITERAL, "1.5", 3, 17, "1,5"},
                            {T::TO, "TO", 3, 21},
                            {T::IDENTIFIER, "A", 3, 24},
                            {T::PERIOD, ".", 3, 25},
                            // A comma followed by a space separates.
                            {T::ADD, "ADD", 3, 27},
                            {T::NUMERIC_LITERAL, "1", 3, 31, "1"},
                            {T::COMMA, ",", 3, 33},
                            {T::NUMERIC_LITERAL, "5", 3, 35, "5"},
                            {T::TO, "TO", 3, 37},
                            {T::IDENTIFIER, "A", 3, 40},
                            {T::PERIOD, ".", 3, 41},
                            {T::COMPUTE, "COMPUTE", 4, 12},
                            {T::IDENTIFIER, "A", 4, 20},
                            {T::EQUALS, "=", 4, 22},
                            {T::NUMERIC_LITERAL, "-.25", 4, 24, "-,25"},
                            {T::PLUS, "+", 4, 29},
                            {T::IDENTIFIER, "T", 4, 31},
                            {T::LEFT_PAREN, "(", 4, 32},
                            {T::IDENTIFIER, "I", 4, 33},
                            {T::COMMA, ",", 4, 34},
                            {T::NUMERIC_LITERAL, "2", 4, 35, "2"},
                            {T::RIGHT_PAREN, ")", 4, 36},
                            {T::PERIOD, ".", 4, 37},
                            {T::MOVE, "MOVE", 5, 12},
                            {T::NUMERIC_LITERAL, "3.0E+2", 5, 17, "3,0E+2"},
                            {T::TO, "TO", 5, 24},
                            {T::IDENTIFIER, "A", 5, 27},
                            {T::NUMERIC_LITERAL, "1", 5, 29, "1"},
                            {T::COMMA, ",", 5, 30}},
                           {SourceLocation(1, 23)}},
                      Case{"comma_separates_without_the_clause",
                           area_a({"    MOVE 1,5 TO A."}),
                           {{T::MOVE, "MOVE", 1, 12},
                            {T::NUMERIC_LITERAL, "1", 1, 17, "1"},
                            {T::COMMA, ",", 1, 18},
                            {T::NUMERIC_LITERAL, "5", 1, 19, "5"},
                            {T::TO, "TO", 1, 21},
                            {T::IDENTIFIER, "A", 1, 24},
                            {T::PERIOD, ".", 1, 25}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
