/*
 * Checks the readers that cut operands and procedure names out of a token stream, and the word
 * tests they depend on. The table test lexes a source in free format, reads operands until one
 * cannot start, then compares the texts, the data names and the token left at the cursor. The last
 * test runs the same tokens through two streams, one with the lexer's keyword on each token and
 * one without, and demands the same result at every step.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/parsers/statements/_operands.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::statements::_operands {
namespace {

using test_support::cursor_value;
using test_support::lex_stream;

struct OperandCase {
  const char* source;
  // Operand texts with spacing made uniform: ELT (1) becomes ELT(1), and T (I , J) becomes T(I,
  // J).
  std::vector<std::string> texts;
  // Names from all operands in one flat list, in source order and with repeats kept. Qualifiers
  // and subscripts count, while function names, literals and figurative constants do not.
  std::vector<std::string> data_names;
  // The value of the token left at the cursor.
  std::string rest;
};

class OperandReaderTest : public ::testing::TestWithParam<OperandCase> {};

TEST_P(OperandReaderTest, ReadsEachOperandWhole) {
  const OperandCase& c = GetParam();
  auto stream = lex_stream(c.source, core::SourceFormat::free);
  std::vector<Operand> operands;
  // Appends to the vector and stops at the first token that cannot start an operand, so a source
  // such as TO X yields nothing and leaves TO at the cursor.
  read_operands(*stream, operands);
  std::vector<std::string> texts;
  std::vector<std::string> names;
  for (const Operand& operand : operands) {
    texts.push_back(operand.text);
    // The names are flattened, so a row does not show which operand a name came from; the order of
    // the texts has to make that clear.
    names.insert(names.end(), operand.data_names.begin(), operand.data_names.end());
  }
  EXPECT_EQ(texts, c.texts);
  EXPECT_EQ(names, c.data_names);
  EXPECT_EQ(cursor_value(*stream), c.rest);
}

// In A OF MOVE the reader must look past OF before taking it: MOVE cannot be a qualifier, so the
// operand is just A and the cursor stays on OF. The value <end> stands for an exhausted stream.
INSTANTIATE_TEST_SUITE_P(
    Forms, OperandReaderTest,
    ::testing::Values(
        OperandCase{"FLD OF GRP-A TO", {"FLD OF GRP-A"}, {"FLD", "GRP-A"}, "TO"},
        OperandCase{"fld in grp-a other-fld.",
                    {"fld in grp-a", "other-fld"},
                    {"fld", "grp-a", "other-fld"},
                    "."},
        OperandCase{"A OF B IN C OF D", {"A OF B IN C OF D"}, {"A", "B", "C", "D"}, "<end>"},
        OperandCase{"ELT (1) T(I, J) T (I , J)",
                    {"ELT(1)", "T(I, J)", "T(I, J)"},
                    {"ELT", "T", "I", "J", "T", "I", "J"},
                    "<end>"},
        OperandCase{"X(1:L) NAME-FLD(1:NAME-LEN) TALLYING",
                    {"X(1:L)", "NAME-FLD(1:NAME-LEN)"},
                    {"X", "L", "NAME-FLD", "NAME-LEN"},
                    "TALLYING"},
        OperandCase{"T(I + 1, J - 1)(2:3) A OF B (IDX OF C)",
                    {"T(I + 1, J - 1)(2:3)", "A OF B(IDX OF C)"},
                    {"T", "I", "J", "A", "B", "IDX", "C"},
                    "<end>"},
        OperandCase{"ADDRESS OF LK-REC LENGTH OF WS-A OF G",
                    {"ADDRESS OF LK-REC", "LENGTH OF WS-A OF G"},
                    {"LK-REC", "WS-A", "G"},
                    "<end>"},
        OperandCase{"FUNCTION UPPER-CASE(WS-X) FUNCTION CURRENT-DATE(1:8) FUNCTION RANDOM",
                    {"FUNCTION UPPER-CASE(WS-X)", "FUNCTION CURRENT-DATE(1:8)", "FUNCTION RANDOM"},
                    {"WS-X"},
                    "<end>"},
        OperandCase{"FUNCTION MAX(A (1), FUNCTION LENGTH(B)) INTO",
                    {"FUNCTION MAX(A(1), FUNCTION LENGTH(B))"},
                    {"A", "B"},
                    "INTO"},
        OperandCase{
            "'ABC' \"Q\" X'C1' -12.5 +3", {"'ABC'", "\"Q\"", "X'C1'", "-12.5", "+3"}, {}, "<end>"},
        OperandCase{"SPACES ZERO HIGH-VALUES ALL '*' ALL SPACES",
                    {"SPACES", "ZERO", "HIGH-VALUES", "ALL '*'", "ALL SPACES"},
                    {},
                    "<end>"},
        OperandCase{"A, B DELIMITED BY SIZE", {"A", "B"}, {"A", "B"}, "DELIMITED"},
        OperandCase{"P1 POINTER PTR", {"P1"}, {"P1"}, "POINTER"},
        // A qualifier word that qualifies nothing ends the operand and stays.
        OperandCase{"A OF MOVE", {"A"}, {"A"}, "OF"},
        // An unclosed parenthesis stops before the next statement.
        OperandCase{"T(I MOVE", {"T(I"}, {"T", "I"}, "MOVE"}, OperandCase{"TO X", {}, {}, "TO"}));

TEST(ProcedureNameTest, NamesNumbersAndSectionQualifiers) {
  auto stream = lex_stream("100-INIT 200 P1 OF SECT-A THRU", core::SourceFormat::free);
  std::vector<std::string> texts;
  // The loop ends when the reader returns an empty optional at THRU. A purely numeric name such as
  // 200 is accepted, and a section qualifier becomes part of the same name.
  while (auto name = read_procedure_name(*stream))
    texts.push_back(name->text());
  EXPECT_EQ(texts, (std::vector<std::string>{"100-INIT", "200", "P1 OF SECT-A"}));
  EXPECT_EQ(cursor_value(*stream), "THRU");
}

TEST(ReservedWordTest, ClauseWordsAndFigurativesAreNoDataNames) {
  for (const char* word : {"TO", "POINTER", "TALLYING", "DELIMITED", "REFERENCE", "CONTENT",
                           "GREATER", "NUMERIC", "END-IF", "MOVE", "SPACES", "THRU"}) {
    EXPECT_TRUE(is_reserved_word(word)) << word;
  }
  // These must stay usable as data names, so treating one of them as reserved would cut an operand
  // list short.
  for (const char* word : {"WS-A", "CYCLE", "CONSOLE", "TALLY"}) {
    EXPECT_FALSE(is_reserved_word(word)) << word;
  }
  EXPECT_TRUE(is_figurative_constant("LOW-VALUES"));
  // ALL only introduces a constant, as in ALL '*', and is none by itself.
  EXPECT_FALSE(is_figurative_constant("ALL"));
}

// The lexer's keyword lets the reader skip upper-casing a word; the answers must be those of the
// full upper-casing that a token made elsewhere (keyword unknown) gets.
TEST(ReservedWordTest, KeywordShortcutAgreesWithUpperCasing) {
  std::string source;
  // Keyword numbers run from 1 up to and including kKeywordCount.
  for (std::size_t i = 1; i <= lexer::kKeywordCount; ++i) {
    const std::string word(lexer::keyword_text(static_cast<lexer::Keyword>(i)));
    std::string lower = word;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each keyword is tried in both cases at operand position and again inside parentheses. For
    // MOVE this adds "MOVE move A (move) ".
    source += word + " " + lower + " A (" + lower + ") ";
  }
  // Clause words that are no keywords, names, and words that upper-case only beyond ASCII.
  source +=
      "rounded Upon alphabetic-LOWER day-of-week proceed WS-A OF grp fld-1 na\xC3\xAFve "
      "\xC5\xBFpaces \xC5\xBFpace-x";
  const lexer::TokenList lexed = test_support::lex_tokens(source, core::SourceFormat::free);
  // A copy of the same tokens with the keyword wiped, so that any difference in the answers can
  // come only from the shortcut.
  lexer::TokenList looked_up = lexed;
  for (lexer::Token& token : looked_up)
    token.keyword = lexer::Keyword::unknown;
  for (std::size_t i = 0; i < lexed.size(); ++i)
    ASSERT_EQ(is_name_token(lexed[i]), is_name_token(looked_up[i])) << *lexed[i].value;

  core::TokenStream fast(lexed, core::SourceFormat::free);
  core::TokenStream slow(looked_up, core::SourceFormat::free);
  // Both streams advance in step, so testing one for its end is enough as long as the position
  // check at the bottom of the loop holds.
  while (!fast.is_empty()) {
    const std::string at = cursor_value(fast);
    ASSERT_EQ(at_operand(fast), at_operand(slow)) << at;
    std::optional<Operand> read = read_operand(fast);
    std::optional<Operand> expected = read_operand(slow);
    ASSERT_EQ(read.has_value(), expected.has_value()) << at;
    if (read) {
      EXPECT_EQ(read->text, expected->text) << at;
      EXPECT_EQ(read->value, expected->value) << at;
      EXPECT_EQ(read->kind, expected->kind) << at;
      EXPECT_EQ(read->data_names, expected->data_names) << at;
    } else {
      // Neither reader took anything here, so one token is skipped on both sides; without this the
      // loop would never end.
      fast.consume();
      slow.consume();
    }
    // Equal operands are not enough: a reader that stopped one token early or late would make all
    // later comparisons meaningless.
    ASSERT_EQ(fast.position(), slow.position()) << at;
  }
}

}  // namespace
}  // namespace ostrevan::parsers::statements::_operands
