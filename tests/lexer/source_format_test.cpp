// Each line read in the format in force for it: given as a list of changes, or switched by the
// text's own >>SOURCE directives, whose lines hold no tokens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_format.hpp"
#include "support/token_rows.hpp"

namespace ostrevan::lexer {
namespace {

using test_support::expect_no_diagnostics;
using test_support::expect_tokens;
using test_support::TokenRow;
using TT = TokenType;

TEST(SourceFormatDirective, NamesTheFormatInAnyOfItsSpellings) {
  struct Case {
    const char* line;
    std::optional<bool> free;
  };
  const std::vector<Case> cases = {
      {"       >>SOURCE FORMAT FREE", true},
      {">>SOURCE FORMAT IS FIXED", false},
      {"000100 >>source free.", true},
      {"  >> SOURCE IS FIXED", false},
      {"      *>>SOURCE FORMAT FREE", std::nullopt},  // a comment line
      {"       >>SOURCE FORMAT", std::nullopt},
      {"       >>SOURCEX FREE", std::nullopt},
      {"       >>IF X DEFINED", std::nullopt},
      {"       MOVE '>>SOURCE FREE' TO X.", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(source_format_directive(c.line), c.free) << c.line;
}

TEST(SourceFormatLines, EachLineIsReadInItsFormat) {
  // Fixed, free from line 3, fixed again from line 5: the sequence area and column 7 count only
  // on the fixed lines.
  const std::string text =
      "000100 MOVE A                                                           SEQ00001\n"
      "000200     TO D.\n"
      "MOVE E TO F. *> a free-format comment\n"
      "*> a free-format comment line\n"
      "000500*comment line in fixed format\n"
      "000600 DISPLAY G.\n";
  const LexResult given = tokenize(text, {.format_changes = {{3, true}, {5, false}}});
  expect_no_diagnostics(given);
  expect_tokens(given, {{TT::MOVE, "MOVE", 1, 8},
                        {TT::IDENTIFIER, "A", 1, 13},
                        {TT::TO, "TO", 2, 12},
                        {TT::IDENTIFIER, "D", 2, 15},
                        {TT::PERIOD, ".", 2, 16},
                        {TT::MOVE, "MOVE", 3, 1},
                        {TT::IDENTIFIER, "E", 3, 6},
                        {TT::TO, "TO", 3, 8},
                        {TT::IDENTIFIER, "F", 3, 11},
                        {TT::PERIOD, ".", 3, 12},
                        {TT::DISPLAY, "DISPLAY", 6, 8},
                        {TT::IDENTIFIER, "G", 6, 16},
                        {TT::PERIOD, ".", 6, 17}});
  EXPECT_TRUE(given.free_format_lines);
}

TEST(SourceFormatLines, DirectivesSwitchTheFormatFromTheirLineOn) {
  const std::string text =
      "000100 MOVE A TO B.                                                     SEQ00001\n"
      "       >>SOURCE FORMAT FREE\n"
      "MOVE C TO D.\n"
      "  >>SOURCE FIXED\n"
      "000500 MOVE E TO F.\n";
  const LexResult followed = tokenize(text, {});
  expect_no_diagnostics(followed);
  expect_tokens(followed, {{TT::MOVE, "MOVE", 1, 8},
                           {TT::IDENTIFIER, "A", 1, 13},
                           {TT::TO, "TO", 1, 15},
                           {TT::IDENTIFIER, "B", 1, 18},
                           {TT::PERIOD, ".", 1, 19},
                           {TT::MOVE, "MOVE", 3, 1},
                           {TT::IDENTIFIER, "C", 3, 6},
                           {TT::TO, "TO", 3, 8},
                           {TT::IDENTIFIER, "D", 3, 11},
                           {TT::PERIOD, ".", 3, 12},
                           {TT::MOVE, "MOVE", 5, 8},
                           {TT::IDENTIFIER, "E", 5, 13},
                           {TT::TO, "TO", 5, 15},
                           {TT::IDENTIFIER, "F", 5, 18},
                           {TT::PERIOD, ".", 5, 19}});
  // Changes given by the caller win: the directives are then only lines without code, and line
  // 3 is read as fixed ("MOVE C" its sequence area).
  const LexResult given = tokenize(text, {.format_changes = {{1, false}}});
  ASSERT_EQ(given.tokens.size(), 13u);
  EXPECT_EQ(test_support::describe_token(given.tokens[5]), "TO [TO] at 3:8");
  EXPECT_FALSE(given.free_format_lines);
}

}  // namespace
}  // namespace ostrevan::lexer
