/*
 * Checks the keyword table, the keywords that the lexer attaches to its tokens, and the
 * upper-casing used for words. The table is walked from keyword to spelling and back through
 * find_keyword(), then probed with words that must not match. Tokens are tested both as tokenize()
 * makes them and as built by hand, where keyword_of() has to work from the value alone.
 */
#include "ostrevan/lexer_keywords.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace {

using ostrevan::lexer::find_keyword;
using ostrevan::lexer::Keyword;
using ostrevan::lexer::keyword_of;
using ostrevan::lexer::keyword_text;
using ostrevan::lexer::kKeywordCount;
using ostrevan::lexer::Token;
using ostrevan::lexer::TokenType;
using ostrevan::lexer::UpperWord;

// Changes ASCII letters only and leaves hyphens, digits and other bytes as they are, whatever the
// locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

TEST(KeywordTest, EverySpellingFindsItsKeywordInAnyCase) {
  // The count itself is included: keywords with a spelling are numbered from 1 up to
  // kKeywordCount.
  for (std::size_t i = 1; i <= kKeywordCount; ++i) {
    const auto keyword = static_cast<Keyword>(i);
    const std::string_view spelling = keyword_text(keyword);
    ASSERT_FALSE(spelling.empty()) << i;
    EXPECT_EQ(find_keyword(spelling), keyword) << spelling;
    EXPECT_EQ(find_keyword(lower(spelling)), keyword) << spelling;
    std::string mixed(spelling);
    // Lowers just the first letter, for instance mOVE, to cover a word of mixed case.
    mixed[0] = lower(spelling.substr(0, 1))[0];
    EXPECT_EQ(find_keyword(mixed), keyword) << spelling;
  }
}

TEST(KeywordTest, OtherWordsAreNone) {
  // Near misses: a longer word, a prefix, added blanks or hyphens. The bytes C4 B1 are a dotless
  // i, whose Unicode upper case is I, yet followed by F it must not be found as IF. The literal is
  // split because F would otherwise be read as part of the hex escape.
  for (const char* word : {"", "WS-AMOUNT", "MOVES", "END-", "PROCEDURE-POINTERS",
                           "A-VERY-LONG-DATA-NAME-OF-30-CH", "M\xC3\x96VE",
                           "\xC4\xB1"
                           "F",
                           "MOVE ", "-MOVE"}) {
    EXPECT_EQ(find_keyword(word), Keyword::none) << word;
  }
  EXPECT_EQ(keyword_text(Keyword::none), "");
  EXPECT_EQ(keyword_text(Keyword::unknown), "");
}

// The quoted 'MOVE' has the same value as the verb but is a literal, so it carries no keyword;
// neither do the data name and the periods.
TEST(KeywordTest, LexerCarriesKeywordsOnWordsOnly) {
  const auto tokens = ostrevan::lexer::tokenize(
                          "       PROCEDURE DIVISION.\n"
                          "           move 'MOVE' to Ws-A end-if pic.\n")
                          .tokens;
  ASSERT_EQ(tokens.size(), 10u);
  const Keyword expected[] = {Keyword::PROCEDURE, Keyword::DIVISION, Keyword::none, Keyword::MOVE,
                              Keyword::none,      Keyword::TO,       Keyword::none, Keyword::END_IF,
                              Keyword::PIC,       Keyword::none};
  for (std::size_t i = 0; i < tokens.size(); ++i)
    EXPECT_EQ(tokens[i].keyword, expected[i]) << i;
  EXPECT_EQ(tokens[3].type, TokenType::MOVE);
  EXPECT_EQ(tokens[4].type, TokenType::STRING_LITERAL);
}

// These tokens did not come from the lexer, so their keyword has to be found from the value. A
// token without a value gives none.
TEST(KeywordTest, TokensMadeElsewhereAreLookedUp) {
  Token word;
  word.value = "Section";
  EXPECT_EQ(keyword_of(word), Keyword::SECTION);
  Token empty;
  EXPECT_EQ(keyword_of(empty), Keyword::none);
}

TEST(KeywordTest, UpperWordAgreesWithFullUpperCasing) {
  // Covers characters beyond ASCII, an empty word and a name of 57 bytes. Upper-casing may change
  // the byte length, so the result cannot be assumed to fit the input's size.
  for (const char* word : {"move", "Ws-Amount",
                           "stra\xC3\x9F"
                           "e",
                           "\xC4\xB1"
                           "f",
                           "", "a-name-longer-than-the-inline-buffer-of-forty-eight-bytes"}) {
    EXPECT_EQ(UpperWord(word).view(), ostrevan::core::text::upper(word)) << word;
    Token token;
    token.value = word;
    EXPECT_EQ(UpperWord(token).view(), ostrevan::core::text::upper(word)) << word;
  }
}

}  // namespace
