/*
 * Feeds COBOL source text to tokenize() and compares the tokens with rows of type, value, line,
 * column and, where given, the raw source text. Columns count from 1 over the whole line,
 * including the six columns of the sequence area that fixed() fills with blanks. The tests go from
 * line layout through words, literals, pictures and multi-line blocks to faulty source, where
 * lexing has to go on after a warning. The last ones use large generated texts and, when present,
 * a folder of real programs, for which general rules are checked in place of exact rows.
 */
#include "ostrevan/lexer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/token_rows.hpp"

namespace {

using ostrevan::lexer::LexOptions;
using ostrevan::lexer::LexResult;
using ostrevan::lexer::Token;
using ostrevan::lexer::tokenize;
using ostrevan::lexer::TokenType;
using ostrevan::test_support::describe_token;
using ostrevan::test_support::expect_no_diagnostics;
using ostrevan::test_support::expect_tokens;
using ostrevan::test_support::read_file;
using T = TokenType;

using Row = ostrevan::test_support::TokenRow;

// Fixed-format text: each line is given from column 7 (the indicator) on.
std::string fixed(std::initializer_list<std::string_view> lines) {
  // The first character of a line lands in column 7, so a line starting with one blank has its
  // text in column 8 and one starting with five blanks has it in column 12.
  std::string text;
  for (const auto line : lines) {
    text += "      ";
    text += line;
    text += '\n';
  }
  return text;
}

// The spelling lookup is exact: lower case, the empty string and the enumerator's own name EOF_
// all give nullopt. The underscore is needed in C++ because EOF is a macro of the standard C
// library.
TEST(TokenTypeNames, NamesRoundTripAndEofIsSpelledEof) {
  EXPECT_EQ(ostrevan::lexer::name(T::EOF_), "EOF");
  EXPECT_EQ(ostrevan::lexer::token_type_from_name("EOF"), T::EOF_);
  EXPECT_EQ(ostrevan::lexer::token_type_from_name("EOF_"), std::nullopt);
  EXPECT_EQ(ostrevan::lexer::token_type_from_name("period"), std::nullopt);
  EXPECT_EQ(ostrevan::lexer::token_type_from_name(""), std::nullopt);
  // Going from type to name and back catches a missing name as well as two types sharing one.
  for (const TokenType type : ostrevan::lexer::all_token_types()) {
    const auto text = ostrevan::lexer::name(type);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ostrevan::lexer::token_type_from_name(text), type) << text;
  }
  // Members that statement parsers look up by name.
  for (const char* member : {"GO", "ELSE", "WHEN", "END_IF", "END_EVALUATE", "END_PERFORM", "NOT",
                             "INVALID", "AT", "LEVEL_NUMBER", "OMITTED", "LEFT_PAREN"}) {
    EXPECT_TRUE(ostrevan::lexer::token_type_from_name(member).has_value()) << member;
  }
  // TO and END_IF have token types of their own but do not begin a statement, so having a type is
  // not enough to be a verb.
  EXPECT_TRUE(ostrevan::lexer::is_verb(T::MOVE));
  EXPECT_TRUE(ostrevan::lexer::is_verb(T::WRITE));
  EXPECT_FALSE(ostrevan::lexer::is_verb(T::TO));
  EXPECT_FALSE(ostrevan::lexer::is_verb(T::END_IF));
}

TEST(FixedFormat, LayoutFixtureDropsSequenceIdentificationAndCommentText) {
  const std::string source =
      read_file(std::filesystem::path(OSTREVAN_FIXTURES_DIR) / "lexer" / "layout.cbl");
  // Stops here if the fixture could not be read, rather than reporting a long list of missing
  // tokens.
  ASSERT_FALSE(source.empty());
  const LexResult result = tokenize(source);
  expect_no_diagnostics(result);
  expect_tokens(result, {
                            {T::IDENTIFIER, "IDENTIFICATION", 1, 8},
                            {T::IDENTIFIER, "DIVISION", 1, 23},
                            {T::PERIOD, ".", 1, 31},
                            {T::IDENTIFIER, "PROGRAM-ID", 2, 8},
                            {T::PERIOD, ".", 2, 18},
                            {T::IDENTIFIER, "LAYOUT", 2, 20},
                            {T::PERIOD, ".", 2, 26},
                            {T::IDENTIFIER, "DATA", 5, 8},
                            {T::IDENTIFIER, "DIVISION", 5, 13},
                            {T::PERIOD, ".", 5, 21},
                            {T::IDENTIFIER, "WORKING-STORAGE", 6, 8},
                            {T::IDENTIFIER, "SECTION", 6, 24},
                            {T::PERIOD, ".", 6, 31},
                            {T::LEVEL_NUMBER, "01", 7, 8},
                            {T::IDENTIFIER, "WS-MESSAGE", 7, 12},
                            {T::IDENTIFIER, "PIC", 7, 23},
                            {T::PICTURE_STRING, "X(60)", 7, 27},
                            {T::VALUE, "VALUE", 7, 33},
                            {T::STRING_LITERAL, "FIRST PART OF A LITERAL THAT RUNS ON", 7, 39,
                             "'FIRST PART OF A LITERAL THAT RUNS ON'"},
                            {T::PERIOD, ".", 8, 17},
                            {T::LEVEL_NUMBER, "01", 9, 8},
                            {T::IDENTIFIER, "WS-COUNT", 9, 12},
                            {T::IDENTIFIER, "PIC", 9, 21},
                            {T::PICTURE_STRING, "S9(7)V99", 9, 25},
                            {T::IDENTIFIER, "COMP-3", 9, 34},
                            {T::VALUE, "VALUE", 9, 41},
                            {T::NUMERIC_LITERAL, "+0", 9, 47, "+0"},
                            {T::PERIOD, ".", 9, 49},
                            {T::IDENTIFIER, "PROCEDURE", 10, 8},
                            {T::IDENTIFIER, "DIVISION", 10, 18},
                            {T::PERIOD, ".", 10, 26},
                            {T::IDENTIFIER, "0100-INIT", 11, 8},
                            {T::PERIOD, ".", 11, 17},
                            {T::MOVE, "MOVE", 13, 12},
                            {T::NUMERIC_LITERAL, "3.14", 13, 17, "3.14"},
                            {T::TO, "TO", 13, 22},
                            {T::IDENTIFIER, "WS-COUNT", 13, 25},
                            {T::OPEN, "OPEN", 14, 12},
                            {T::IDENTIFIER, "I-O", 14, 17},
                            {T::IDENTIFIER, "MASTER-FILE", 14, 21},
                            {T::PERIOD, ".", 14, 32},
                            {T::GOBACK, "GOBACK", 15, 12},
                            {T::PERIOD, ".", 15, 18},
                        });

  // The debugging line becomes code when asked for.
  const LexResult debugging = tokenize(source, LexOptions{.debugging_lines = true});
  expect_no_diagnostics(debugging);
  std::vector<Row> line12;
  for (const Token& token : debugging.tokens) {
    // Keeps the tokens of the debugging line alone; the other lines were checked above.
    if (token.location->line == 12) {
      line12.push_back({token.type, std::string(*token.value), 12, token.location->column});
    }
  }
  ASSERT_EQ(line12.size(), 4u);
  EXPECT_EQ(line12[0].type, T::DISPLAY);
  // The blank inside the quotation marks belongs to the value.
  EXPECT_EQ(line12[1].value, "DEBUG ");
  EXPECT_EQ(line12[1].column, 20);
  EXPECT_EQ(line12[2].value, "WS-COUNT");
  EXPECT_EQ(line12[3].type, T::PERIOD);
}

TEST(FixedFormat, ShortLinesTabsAndLineBreaks) {
  // Lines shorter than the indicator column, a tab, CR LF and CR endings, and the EBCDIC new-line
  // character (U+0085) as produced by decoding.
  const std::string source =
      "123\n"
      "      \n"
      "\t    MOVE A\r\n"
      "           TO B\r"
      "           ADD 1 TO C\xC2\x85"
      "           .";
  const LexResult result = tokenize(source);
  expect_no_diagnostics(result);
  expect_tokens(result, {
                            {T::MOVE, "MOVE", 3, 13},
                            {T::IDENTIFIER, "A", 3, 18},
                            {T::TO, "TO", 4, 12},
                            {T::IDENTIFIER, "B", 4, 15},
                            {T::ADD, "ADD", 5, 12},
                            {T::NUMERIC_LITERAL, "1", 5, 16},
                            {T::TO, "TO", 5, 18},
                            {T::IDENTIFIER, "C", 5, 21},
                            {T::PERIOD, ".", 6, 12},
                        });
  // With stops every four columns the tab leads to column 5 and the four blanks to column 9.
  EXPECT_EQ(tokenize(source, LexOptions{.tab_width = 4}).tokens[0].location->column, 9);
}

TEST(FixedFormat, ColumnsCountCharactersNotBytes) {
  // Two-byte characters in the sequence area and in a literal shift neither the areas nor the
  // columns that follow.
  const std::string source =
      "ÄÖÜ123     MOVE 'ÄÖ' TO B-FIELD" + std::string(72 - 31, ' ') + "ÄÖÜIDENT\n";
  const LexResult result = tokenize(source);
  expect_no_diagnostics(result);
  // Each of the three letters in the sequence area takes two bytes in UTF-8. Counting bytes would
  // put MOVE in column 15 instead of 12.
  expect_tokens(result, {
                            {T::MOVE, "MOVE", 1, 12},
                            {T::STRING_LITERAL, "ÄÖ", 1, 17, "'ÄÖ'"},
                            {T::TO, "TO", 1, 22},
                            {T::IDENTIFIER, "B-FIELD", 1, 25},
                        });
}

TEST(FixedFormat, ContinuedWordsAndLiteralsOnShortLines) {
  // The continued line is padded to column 72 when its literal runs on; a continued word resumes
  // at the first non-blank character of the continuation line.
  const LexResult result = tokenize(fixed({
      " 01  A PIC X(20) VALUE \"AB",
      "*    a comment line between the two halves",
      "-    \"CD\".",
      "     MOVE WS-CUST",
      "-        OMER-ID TO B.",
  }));
  expect_no_diagnostics(result);
  // The opening quotation mark is in column 30 and AB ends in column 32. The literal runs on to
  // column 72, which adds 40 blanks, and CD follows, 44 characters in all.
  const std::string padded = "AB" + std::string(72 - 32, ' ') + "CD";
  expect_tokens(result, {
                            {T::LEVEL_NUMBER, "01", 1, 8},
                            {T::IDENTIFIER, "A", 1, 12},
                            {T::IDENTIFIER, "PIC", 1, 14},
                            {T::PICTURE_STRING, "X(20)", 1, 18},
                            {T::VALUE, "VALUE", 1, 24},
                            {T::STRING_LITERAL, padded, 1, 30, "\"" + padded + "\""},
                            {T::PERIOD, ".", 3, 16},
                            {T::MOVE, "MOVE", 4, 12},
                            {T::IDENTIFIER, "WS-CUSTOMER-ID", 4, 17},
                            {T::TO, "TO", 5, 24},
                            {T::IDENTIFIER, "B", 5, 27},
                            {T::PERIOD, ".", 5, 28},
                        });
}

// The token type alone decides how a statement parser sees a word, so moving a word between the
// two groups changes parsing. Clause words such as GIVING stay identifiers and have to be
// recognised by their text.
TEST(Words, TypesFollowWhatStatementParsersExpect) {
  struct Case {
    const char* word;
    TokenType type;
  };
  const Case cases[] = {
      {"NOT", T::NOT},
      {"on", T::ON},
      {"USING", T::USING},
      {"BY", T::BY},
      {"VALUE", T::VALUE},
      {"WITH", T::WITH},
      {"OMITTED", T::OMITTED},
      {"TO", T::TO},
      {"FROM", T::FROM},
      {"AT", T::AT},
      {"GO", T::GO},
      {"ELSE", T::ELSE},
      {"WHEN", T::WHEN},
      {"END-IF", T::END_IF},
      {"End-Evaluate", T::END_EVALUATE},
      {"END-PERFORM", T::END_PERFORM},
      {"INVALID", T::INVALID},
      {"CALL", T::CALL},
      {"SORT", T::SORT},
      {"MERGE", T::MERGE},
      {"OPEN", T::OPEN},
      {"UNLOCK", T::UNLOCK},
      {"MOVE", T::MOVE},
      {"INITIALIZE", T::INITIALIZE},
      {"INSPECT", T::INSPECT},
      {"STRING", T::STRING},
      {"UNSTRING", T::UNSTRING},
      {"ACCEPT", T::ACCEPT},
      {"PERFORM", T::PERFORM},
      {"IF", T::IF},
      {"EVALUATE", T::EVALUATE},
      {"DISPLAY", T::DISPLAY},
      // Clause words, phrase words and the verbs without a type of their own.
      {"RETURNING", T::IDENTIFIER},
      {"GIVING", T::IDENTIFIER},
      {"END-CALL", T::IDENTIFIER},
      {"EXCEPTION", T::IDENTIFIER},
      {"OVERFLOW", T::IDENTIFIER},
      {"INPUT", T::IDENTIFIER},
      {"OUTPUT", T::IDENTIFIER},
      {"I-O", T::IDENTIFIER},
      {"EXTEND", T::IDENTIFIER},
      {"REPOSITION", T::IDENTIFIER},
      {"THRU", T::IDENTIFIER},
      {"THROUGH", T::IDENTIFIER},
      {"KEY", T::IDENTIFIER},
      {"ASCENDING", T::IDENTIFIER},
      {"DESCENDING", T::IDENTIFIER},
      {"DUPLICATES", T::IDENTIFIER},
      {"COLLATING", T::IDENTIFIER},
      {"SEQUENCE", T::IDENTIFIER},
      {"PROCEDURE", T::IDENTIFIER},
      {"RECORD", T::IDENTIFIER},
      {"RECORDS", T::IDENTIFIER},
      {"ALLOCATE", T::IDENTIFIER},
      {"FREE", T::IDENTIFIER},
      {"CHARACTERS", T::IDENTIFIER},
      {"INITIALIZED", T::IDENTIFIER},
      {"REFERENCE", T::IDENTIFIER},
      {"CONTENT", T::IDENTIFIER},
      {"ALL", T::IDENTIFIER},
      {"LEADING", T::IDENTIFIER},
      {"FIRST", T::IDENTIFIER},
      {"BEFORE", T::IDENTIFIER},
      {"AFTER", T::IDENTIFIER},
      {"REPLACING", T::IDENTIFIER},
      {"TALLYING", T::IDENTIFIER},
      {"CONVERTING", T::IDENTIFIER},
      {"DELIMITED", T::IDENTIFIER},
      {"POINTER", T::IDENTIFIER},
      {"CORRESPONDING", T::IDENTIFIER},
      {"INTO", T::IDENTIFIER},
      {"THEN", T::IDENTIFIER},
      {"END-STRING", T::IDENTIFIER},
      {"COPY", T::IDENTIFIER},
      {"SPACES", T::IDENTIFIER},
      {"COMMA", T::IDENTIFIER},
      {"MOVES", T::IDENTIFIER},
      {"X", T::IDENTIFIER},
  };
  for (const Case& c : cases) {
    // Seven blanks put the word in column 8, and it stands alone on its line, so its type cannot
    // come from its neighbours.
    const std::string source = std::string("       ") + c.word + "\n";
    const LexResult result = tokenize(source);
    ASSERT_EQ(result.tokens.size(), 1u) << c.word;
    EXPECT_EQ(result.tokens[0].type, c.type) << c.word;
    // Lower and mixed case get the same type as upper case, but the value is not folded: "on"
    // stays "on".
    EXPECT_EQ(result.tokens[0].value, c.word) << "the value keeps the source spelling";
  }
}

// Whether a hyphen or a sign belongs to a word, a number or an expression depends on the
// characters around it, and the line and column of each token show where it was split.
TEST(Words, NumbersWordsAndPeriods) {
  const LexResult result = tokenize(fixed({
      " 0100-INIT.",
      "     COMPUTE X = 3.14 * Y-1 + .5 - Z ** 2.",
      "     MOVE -12 TO A(I - 1, J -1) B(1:3); C.",
      " 1000.",
      "     IF A >= 1.5E+03 OR B <= 0 OR C > 1 OR D < 2 OR E = +7",
      "        DISPLAY 'X' & 'Y' 1ST-ITEM",
  }));
  expect_no_diagnostics(result);
  // Y-1 is one word, I - 1 is three tokens, and J -1 is a word followed by the literal -1, because
  // the sign touches the digit. A comma gives a token but the semicolon before C gives none.
  // 0100-INIT and 1ST-ITEM are words despite their leading digits, whereas 1000 stays a number
  // even where a paragraph name stands. The point in 3.14 and .5 belongs to the number; the one
  // after ** 2 is a period.
  expect_tokens(result, {
                            {T::IDENTIFIER, "0100-INIT", 1, 8},
                            {T::PERIOD, ".", 1, 17},
                            {T::COMPUTE, "COMPUTE", 2, 12},
                            {T::IDENTIFIER, "X", 2, 20},
                            {T::EQUALS, "=", 2, 22},
                            {T::NUMERIC_LITERAL, "3.14", 2, 24},
                            {T::ASTERISK, "*", 2, 29},
                            {T::IDENTIFIER, "Y-1", 2, 31},
                            {T::PLUS, "+", 2, 35},
                            {T::NUMERIC_LITERAL, ".5", 2, 37},
                            {T::MINUS, "-", 2, 40},
                            {T::IDENTIFIER, "Z", 2, 42},
                            {T::POWER, "**", 2, 44},
                            {T::NUMERIC_LITERAL, "2", 2, 47},
                            {T::PERIOD, ".", 2, 48},
                            {T::MOVE, "MOVE", 3, 12},
                            {T::NUMERIC_LITERAL, "-12", 3, 17},
                            {T::TO, "TO", 3, 21},
                            {T::IDENTIFIER, "A", 3, 24},
                            {T::LEFT_PAREN, "(", 3, 25},
                            {T::IDENTIFIER, "I", 3, 26},
                            {T::MINUS, "-", 3, 28},
                            {T::NUMERIC_LITERAL, "1", 3, 30},
                            {T::COMMA, ",", 3, 31},
                            {T::IDENTIFIER, "J", 3, 33},
                            {T::NUMERIC_LITERAL, "-1", 3, 35},
                            {T::RIGHT_PAREN, ")", 3, 37},
                            {T::IDENTIFIER, "B", 3, 39},
                            {T::LEFT_PAREN, "(", 3, 40},
                            {T::NUMERIC_LITERAL, "1", 3, 41},
                            {T::COLON, ":", 3, 42},
                            {T::NUMERIC_LITERAL, "3", 3, 43},
                            {T::RIGHT_PAREN, ")", 3, 44},
                            {T::IDENTIFIER, "C", 3, 47},
                            {T::PERIOD, ".", 3, 48},
                            {T::NUMERIC_LITERAL, "1000", 4, 8},
                            {T::PERIOD, ".", 4, 12},
                            {T::IF, "IF", 5, 12},
                            {T::IDENTIFIER, "A", 5, 15},
                            {T::GREATER_OR_EQUAL, ">=", 5, 17},
                            {T::NUMERIC_LITERAL, "1.5E+03", 5, 20},
                            {T::IDENTIFIER, "OR", 5, 28},
                            {T::IDENTIFIER, "B", 5, 31},
                            {T::LESS_OR_EQUAL, "<=", 5, 33},
                            {T::NUMERIC_LITERAL, "0", 5, 36},
                            {T::IDENTIFIER, "OR", 5, 38},
                            {T::IDENTIFIER, "C", 5, 41},
                            {T::GREATER_THAN, ">", 5, 43},
                            {T::NUMERIC_LITERAL, "1", 5, 45},
                            {T::IDENTIFIER, "OR", 5, 47},
                            {T::IDENTIFIER, "D", 5, 50},
                            {T::LESS_THAN, "<", 5, 52},
                            {T::NUMERIC_LITERAL, "2", 5, 54},
                            {T::IDENTIFIER, "OR", 5, 56},
                            {T::IDENTIFIER, "E", 5, 59},
                            {T::EQUALS, "=", 5, 61},
                            {T::NUMERIC_LITERAL, "+7", 5, 63},
                            {T::DISPLAY, "DISPLAY", 6, 15},
                            {T::STRING_LITERAL, "X", 6, 23},
                            {T::AMPERSAND, "&", 6, 27},
                            {T::STRING_LITERAL, "Y", 6, 29},
                            {T::IDENTIFIER, "1ST-ITEM", 6, 33},
                        });
}

TEST(Words, LongWordsEndAtEveryKindOfCharacterAndAtTheRightMargin) {
  // Longer than a block of sixteen bytes, so that the end falls in a later block.
  const std::string word = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789_z";
  // The hex value 7F, the bracket, the backquote and the brace lie next to the ranges of letters
  // in ASCII, where a range check is easily off by one. The empty follower is the opposite case: X
  // then joins the word.
  for (const std::string follower :
       {" ", ".", ",", ";",  "(", ")", ":", "=", "+",    "*",  "/",    "<",
        ">", "&", "'", "\"", "@", "[", "`", "{", "\x7F", "\t", "\r\n", ""}) {
    // Some followers, such as the quotation marks and @, make the rest of the line faulty.
    // Diagnostics are not checked for that reason, and neither are the tokens after the word.
    const LexResult result = tokenize(fixed({"     MOVE " + word + follower + "X"}));
    ASSERT_GE(result.tokens.size(), 2u) << follower;
    EXPECT_EQ(describe_token(result.tokens[1]),
              describe_token(Row{T::IDENTIFIER, word + (follower.empty() ? "X" : ""), 1, 17}))
        << "followed by " << follower;
  }
  // Bytes above 0x7F belong to the word.
  const LexResult accented = tokenize(fixed({"     MOVE " + word + "\xC3\xA9-XYZ TO B"}));
  // Guards the access to the second token, the first being MOVE.
  ASSERT_GE(accented.tokens.size(), 2u);
  EXPECT_EQ(*accented.tokens[1].value, word + "\xC3\xA9-XYZ");
  // A word through the right margin ends at column 72; one at the very end of the text ends with
  // it, however few bytes remain.
  const std::string margin =
      "      " + std::string(53, ' ') + "WS-CURRENT-DATE-TIME-OF-DAY-IN-FULL\n";
  // The 59 blanks before it put the word in column 60. Thirteen characters fit up to column 72,
  // which leaves WS-CURRENT-DA; the rest lies in the identification area.
  expect_tokens(tokenize(margin), {{T::IDENTIFIER, "WS-CURRENT-DA", 1, 60}});
  // There is no line break after the word here, so a scan that reads whole blocks must not run
  // past the end of the text.
  expect_tokens(tokenize(std::string("       MOVE A TO ") + word), {{T::MOVE, "MOVE", 1, 8},
                                                                    {T::IDENTIFIER, "A", 1, 13},
                                                                    {T::TO, "TO", 1, 15},
                                                                    {T::IDENTIFIER, word, 1, 18}});
  // A tab-expanded line is scanned from its expanded copy.
  expect_tokens(tokenize("\t    MOVE " + word + ".\n"),
                {{T::MOVE, "MOVE", 1, 13}, {T::IDENTIFIER, word, 1, 18}, {T::PERIOD, ".", 1, 57}});
}

// A doubled quotation mark stands for one mark of the same kind, and the other kind is plain text.
// A prefix such as X or NX belongs to the token but not to its value, and the hex digits are not
// converted: X'C1C2' has the value C1C2.
TEST(Literals, QuotesPrefixesAndDoubledQuotes) {
  struct Case {
    const char* text;
    TokenType type;
    const char* value;
  };
  const Case cases[] = {
      {"'ABC'", T::STRING_LITERAL, "ABC"},
      {"\"ABC\"", T::STRING_LITERAL, "ABC"},
      {"'IT''S'", T::STRING_LITERAL, "IT'S"},
      {"\"SAY \"\"HI\"\"\"", T::STRING_LITERAL, "SAY \"HI\""},
      {"'A\"B'", T::STRING_LITERAL, "A\"B"},
      {"''", T::STRING_LITERAL, ""},
      {"X'C1C2'", T::STRING_LITERAL, "C1C2"},
      {"x\"0D25\"", T::STRING_LITERAL, "0D25"},
      {"N'NAME'", T::STRING_LITERAL, "NAME"},
      {"NX'00C1'", T::STRING_LITERAL, "00C1"},
      {"G'AB'", T::STRING_LITERAL, "AB"},
      {"Z'TEXT'", T::STRING_LITERAL, "TEXT"},
      {"U'TEXT'", T::STRING_LITERAL, "TEXT"},
  };
  for (const Case& c : cases) {
    const LexResult result = tokenize(std::string("           ") + c.text + ".\n");
    expect_no_diagnostics(result);
    // Two tokens, the literal and the period. A prefix split off as a word, or a doubled mark
    // taken as the end of the literal, would change the count.
    ASSERT_EQ(result.tokens.size(), 2u) << c.text;
    EXPECT_EQ(result.tokens[0].type, c.type) << c.text;
    EXPECT_EQ(result.tokens[0].value, c.value) << c.text;
    // The raw text keeps prefix, quotation marks and doubled marks, so the kind of literal can
    // still be told after the value has lost them.
    EXPECT_EQ(result.tokens[0].raw_value, c.text) << c.text;
    // The column is that of the prefix when there is one, not of the quotation mark.
    EXPECT_EQ(result.tokens[0].location->column, 12) << c.text;
    EXPECT_EQ(result.tokens[1].type, T::PERIOD) << c.text;
  }
}

TEST(Pictures, PictureStringIsOneToken) {
  const LexResult result = tokenize(fixed({
      " 01  A.",
      "     05 B PIC S9(7)V99 COMP-3.",
      "     05 C PICTURE IS ZZ,ZZ9.99-.",
      "     05 D PIC X(10), VALUE SPACES.",
      "     05 E pic $$,$$9.99CR",
      "        VALUE ZERO.",
  }));
  expect_no_diagnostics(result);
  // After PIC or PICTURE, with or without IS, everything up to the end of the picture is one
  // token. The comma in ZZ,ZZ9.99- and the point in it belong to the picture, but the comma after
  // X(10), followed by a blank, and the final period are tokens of their own. The end of the line
  // also ends a picture, as after $$,$$9.99CR.
  expect_tokens(result, {
                            {T::LEVEL_NUMBER, "01", 1, 8},
                            {T::IDENTIFIER, "A", 1, 12},
                            {T::PERIOD, ".", 1, 13},
                            {T::LEVEL_NUMBER, "05", 2, 12},
                            {T::IDENTIFIER, "B", 2, 15},
                            {T::IDENTIFIER, "PIC", 2, 17},
                            {T::PICTURE_STRING, "S9(7)V99", 2, 21},
                            {T::IDENTIFIER, "COMP-3", 2, 30},
                            {T::PERIOD, ".", 2, 36},
                            {T::LEVEL_NUMBER, "05", 3, 12},
                            {T::IDENTIFIER, "C", 3, 15},
                            {T::IDENTIFIER, "PICTURE", 3, 17},
                            {T::IDENTIFIER, "IS", 3, 25},
                            {T::PICTURE_STRING, "ZZ,ZZ9.99-", 3, 28},
                            {T::PERIOD, ".", 3, 38},
                            {T::LEVEL_NUMBER, "05", 4, 12},
                            {T::IDENTIFIER, "D", 4, 15},
                            {T::IDENTIFIER, "PIC", 4, 17},
                            {T::PICTURE_STRING, "X(10)", 4, 21},
                            {T::COMMA, ",", 4, 26},
                            {T::VALUE, "VALUE", 4, 28},
                            {T::IDENTIFIER, "SPACES", 4, 34},
                            {T::PERIOD, ".", 4, 40},
                            {T::LEVEL_NUMBER, "05", 5, 12},
                            {T::IDENTIFIER, "E", 5, 15},
                            {T::IDENTIFIER, "pic", 5, 17},
                            {T::PICTURE_STRING, "$$,$$9.99CR", 5, 21},
                            {T::VALUE, "VALUE", 6, 15},
                            {T::IDENTIFIER, "ZERO", 6, 21},
                            {T::PERIOD, ".", 6, 25},
                        });

  // PICTURE SYMBOL in SPECIAL-NAMES is no picture string.
  const LexResult currency = tokenize(fixed({" CURRENCY SIGN IS 'EUR' WITH PICTURE SYMBOL 'E'."}));
  // CURRENCY, SIGN, IS, the literal, WITH, PICTURE, SYMBOL, the second literal and the period make
  // nine tokens, with SYMBOL at index 6.
  ASSERT_EQ(currency.tokens.size(), 9u);
  EXPECT_EQ(currency.tokens[6].type, T::IDENTIFIER);
  EXPECT_EQ(currency.tokens[6].value, "SYMBOL");
  EXPECT_EQ(currency.tokens[7].type, T::STRING_LITERAL);
}

// The same digits can be a level number or a plain number: what counts is whether they begin an
// entry in a data division, not their value or their column.
TEST(LevelNumbers, OnlyAtTheStartOfDataDescriptionEntries) {
  const LexResult result = tokenize(fixed({
      " DATA DIVISION.",
      " WORKING-STORAGE SECTION.",
      " 01  A PIC 99 VALUE 10.",
      "     EJECT",
      " 77  B PIC 9 VALUE 5.",
      "     88 B-ON VALUE 1.",
      " PROCEDURE DIVISION.",
      " 10.",
      "     MOVE 05 TO A.",
  }));
  expect_no_diagnostics(result);
  // Only numbers are collected. The pictures 99 and 9 are PICTURE_STRING tokens and so do not show
  // up here.
  std::vector<std::pair<std::string, TokenType>> numbers;
  for (const Token& token : result.tokens) {
    if (token.type == T::LEVEL_NUMBER || token.type == T::NUMERIC_LITERAL) {
      numbers.emplace_back(*token.value, token.type);
    }
  }
  // 77 is still a level number after EJECT, which has no period of its own. After PROCEDURE
  // DIVISION the paragraph name 10 and the operand 05 are numeric literals, although both would be
  // valid levels.
  const std::vector<std::pair<std::string, TokenType>> expected = {
      {"01", T::LEVEL_NUMBER},    {"10", T::NUMERIC_LITERAL}, {"77", T::LEVEL_NUMBER},
      {"5", T::NUMERIC_LITERAL},  {"88", T::LEVEL_NUMBER},    {"1", T::NUMERIC_LITERAL},
      {"10", T::NUMERIC_LITERAL}, {"05", T::NUMERIC_LITERAL},
  };
  EXPECT_EQ(numbers, expected);

  // A copybook of data items lexed on its own.
  const LexResult copybook = tokenize(fixed({" 05  X PIC 9.", " 05  Y PIC 9."}));
  // There is no division header to go by, so the level has to be recognised from the start of the
  // text. The first entry has five tokens, which puts the second 05 at index 5.
  EXPECT_EQ(copybook.tokens[0].type, T::LEVEL_NUMBER);
  EXPECT_EQ(copybook.tokens[5].type, T::LEVEL_NUMBER);
}

TEST(PseudoText, OneTokenOnOneOrSeveralLines) {
  const LexResult result = tokenize(fixed({
      "     COPY CUSTREC REPLACING ==:TAG:== BY ==WS-CUST==",
      "                            ==A B",
      "*    comment inside pseudo-text",
      "                              C== BY ====.",
  }));
  expect_no_diagnostics(result);
  // The text keeps its line breaks and its indentation counted from column 8: C is in column 37,
  // so 29 blanks precede it. The comment line leaves no trace, not even an empty line. Four equal
  // signs are an empty pseudo-text, not two separate delimiters.
  expect_tokens(result, {
                            {T::IDENTIFIER, "COPY", 1, 12},
                            {T::IDENTIFIER, "CUSTREC", 1, 17},
                            {T::IDENTIFIER, "REPLACING", 1, 25},
                            {T::PSEUDO_TEXT, ":TAG:", 1, 35, "==:TAG:=="},
                            {T::BY, "BY", 1, 45},
                            {T::PSEUDO_TEXT, "WS-CUST", 1, 48, "==WS-CUST=="},
                            {T::PSEUDO_TEXT, "A B\n" + std::string(29, ' ') + "C", 2, 35},
                            {T::BY, "BY", 4, 41},
                            {T::PSEUDO_TEXT, "", 4, 44, "===="},
                            {T::PERIOD, ".", 4, 48},
                        });
}

// The whole block up to END-EXEC becomes one token, so words inside it, such as SELECT or FROM, do
// not reach the COBOL parsers as tokens.
TEST(ExecBlocks, ExecSqlIsOneTokenAndItsPeriodStaysAPeriod) {
  const LexResult result = tokenize(fixed({
      "     EXEC SQL",
      "         SELECT NAME, 'A  B'    -- the name",
      "*        a COBOL comment line",
      "           INTO :WS-NAME",
      "           FROM CUST WHERE ID = :WS-ID",
      "     end-exec.",
      "     EXEC CICS RETURN END-EXEC",
      "     MOVE 1 TO A.",
  }));
  expect_no_diagnostics(result);
  expect_tokens(
      result, {
                  {T::EXEC_BLOCK,
                   "SQL SELECT NAME, 'A  B' INTO :WS-NAME FROM CUST WHERE ID = :WS-ID", 1, 12,
                   "EXEC SQL\n        SELECT NAME, 'A  B'    -- the name\n          INTO :WS-NAME\n"
                   "          FROM CUST WHERE ID = :WS-ID\n    end-exec"},
                  {T::PERIOD, ".", 6, 20},
                  {T::EXEC_BLOCK, "CICS RETURN", 7, 12, "EXEC CICS RETURN END-EXEC"},
                  {T::MOVE, "MOVE", 8, 12},
                  {T::NUMERIC_LITERAL, "1", 8, 17},
                  {T::TO, "TO", 8, 19},
                  {T::IDENTIFIER, "A", 8, 22},
                  {T::PERIOD, ".", 8, 23},
              });
}

TEST(ExecBlocks, BlocksAndPseudoTextLeaveOutTrailingBlanksAndTheIdentificationArea) {
  // Each line is padded to the right margin and carries text in columns 73-80; blank runs are
  // longer than eight bytes, a form feed ends two lines and two lines hold only blanks.
  std::string source;
  // The form feeds come after the last visible character of their lines and have to be treated
  // like trailing blanks. An empty line becomes 72 blanks once padded.
  for (const std::string_view code : {
           "           EXEC SQL          SELECT   A",
           "               INTO :B\f",
           "",
           "           END-EXEC.",
           "           COPY X REPLACING ==A   B\f",
           "",
           "             C   == BY ==D==.",
       }) {
    std::string line(code);
    // Fills the code area exactly, so that IDENT001 begins in column 73 and would appear in the
    // blocks if the margin were missed.
    line.resize(72, ' ');
    source += line + "IDENT001\n";
  }
  const LexResult result = tokenize(source);
  expect_no_diagnostics(result);
  // Blanks are dropped at the end of a line but not before a closing delimiter: the three after C
  // stay in the pseudo-text, as do the three between A and B. A blank line remains as an empty
  // one, seen as two line breaks in a row, in the raw EXEC text and in the pseudo-text; the EXEC
  // value has single blanks instead.
  expect_tokens(result,
                {
                    {T::EXEC_BLOCK, "SQL SELECT A INTO :B", 1, 12,
                     "EXEC SQL          SELECT   A\n        INTO :B\n\n    END-EXEC"},
                    {T::PERIOD, ".", 4, 20},
                    {T::IDENTIFIER, "COPY", 5, 12},
                    {T::IDENTIFIER, "X", 5, 17},
                    {T::IDENTIFIER, "REPLACING", 5, 19},
                    {T::PSEUDO_TEXT, "A   B\n\n      C   ", 5, 29, "==A   B\n\n      C   =="},
                    {T::BY, "BY", 7, 21},
                    {T::PSEUDO_TEXT, "D", 7, 24, "==D=="},
                    {T::PERIOD, ".", 7, 29},
                });
}

// The free text after AUTHOR must not be lexed as code: its apostrophe would open a literal that
// is not closed, and its periods would end the paragraph early.
TEST(CommentEntries, IdentificationParagraphsKeepTheirFreeText) {
  const LexResult result = tokenize(fixed({
      " IDENTIFICATION DIVISION.",
      " PROGRAM-ID. P1.",
      " AUTHOR. J. O'BRIEN, \"ACME\".",
      "     SECOND LINE OF THE ENTRY.",
      " DATE-COMPILED.",
      " ENVIRONMENT DIVISION.",
  }));
  expect_no_diagnostics(result);
  // The second line begins in column 12 and is added to the entry after one blank. The header in
  // column 8 ends an entry, so DATE-COMPILED, with nothing after its period, has no COMMENT_ENTRY
  // at all. PROGRAM-ID keeps ordinary tokens, since its name is needed.
  expect_tokens(result,
                {
                    {T::IDENTIFIER, "IDENTIFICATION", 1, 8},
                    {T::IDENTIFIER, "DIVISION", 1, 23},
                    {T::PERIOD, ".", 1, 31},
                    {T::IDENTIFIER, "PROGRAM-ID", 2, 8},
                    {T::PERIOD, ".", 2, 18},
                    {T::IDENTIFIER, "P1", 2, 20},
                    {T::PERIOD, ".", 2, 22},
                    {T::IDENTIFIER, "AUTHOR", 3, 8},
                    {T::PERIOD, ".", 3, 14},
                    {T::COMMENT_ENTRY, "J. O'BRIEN, \"ACME\". SECOND LINE OF THE ENTRY.", 3, 16},
                    {T::IDENTIFIER, "DATE-COMPILED", 5, 8},
                    {T::PERIOD, ".", 5, 21},
                    {T::IDENTIFIER, "ENVIRONMENT", 6, 8},
                    {T::IDENTIFIER, "DIVISION", 6, 20},
                    {T::PERIOD, ".", 6, 28},
                });
}

TEST(FreeFormat, WholeLineIsCodeAndFloatingCommentsAreDropped) {
  const std::string source =
      "IDENTIFICATION DIVISION. *> header\n"
      "      * not a comment line here\n"
      "MOVE 'A' TO B.\n";
  const LexResult result = tokenize(source, LexOptions{.free_format = true});
  expect_no_diagnostics(result);
  // Code may begin in column 1. An asterisk in column 7 is an ordinary token here and the words
  // after it are lexed, with "not" getting its own type, whereas the text from *> on is dropped.
  expect_tokens(result, {
                            {T::IDENTIFIER, "IDENTIFICATION", 1, 1},
                            {T::IDENTIFIER, "DIVISION", 1, 16},
                            {T::PERIOD, ".", 1, 24},
                            {T::ASTERISK, "*", 2, 7},
                            {T::NOT, "not", 2, 9},
                            {T::IDENTIFIER, "a", 2, 13},
                            {T::IDENTIFIER, "comment", 2, 15},
                            {T::IDENTIFIER, "line", 2, 23},
                            {T::IDENTIFIER, "here", 2, 28},
                            {T::MOVE, "MOVE", 3, 1},
                            {T::STRING_LITERAL, "A", 3, 6},
                            {T::TO, "TO", 3, 10},
                            {T::IDENTIFIER, "B", 3, 13},
                            {T::PERIOD, ".", 3, 14},
                        });
}

// A fault gives a warning with its place and the lexer goes on, so that one bad line does not hide
// the rest of a program. Each case lists every diagnostic expected, in order, but only the tokens
// at the end.
TEST(Diagnostics, BadSourceIsReportedAndTheRestIsStillLexed) {
  struct Case {
    const char* name;
    std::string source;
    // Message, line and column.
    std::vector<std::tuple<std::string, int, int>> diagnostics;
    std::vector<Row> tail;  // the last tokens: lexing went on after the fault
  };
  // What is recovered differs by fault. An unterminated literal ends with its line, without
  // padding. Unclosed pseudo-text and EXEC blocks are lexed again as ordinary words. The search
  // for END-EXEC stops at the next EXEC, so the first block cannot swallow the second one. In the
  // continued literal without its mark, CD is read as a word and the later mark opens a new
  // literal, which explains the second warning there. A period glued to the next word is reported
  // but still gives its token.
  const Case cases[] = {
      {"unterminated literal runs to the end of its line",
       fixed({"     DISPLAY 'NO END", "     STOP RUN."}),
       {{"Unterminated literal", 1, 20}},
       {{T::STRING_LITERAL, "NO END", 1, 20, "'NO END"},
        {T::STOP, "STOP", 2, 12},
        {T::IDENTIFIER, "RUN", 2, 17},
        {T::PERIOD, ".", 2, 20}}},
      {"stray characters are skipped",
       fixed({"     MOVE A # TO @B.", "     GOBACK."}),
       {{"Unexpected character '#'", 1, 19}, {"Unexpected character '@'", 1, 24}},
       {{T::TO, "TO", 1, 21},
        {T::IDENTIFIER, "B", 1, 25},
        {T::PERIOD, ".", 1, 26},
        {T::GOBACK, "GOBACK", 2, 12},
        {T::PERIOD, ".", 2, 18}}},
      {"control characters are named by code",
       fixed({"     MOVE A\x01 TO B."}),
       {{"Unexpected character 0x01", 1, 18}},
       {{T::TO, "TO", 1, 20}, {T::IDENTIFIER, "B", 1, 23}, {T::PERIOD, ".", 1, 24}}},
      {"continuation line first in the file",
       fixed({"-    'AB'.", "     GOBACK."}),
       {{"Continuation line with nothing to continue", 1, 7}},
       {{T::STRING_LITERAL, "AB", 1, 12},
        {T::PERIOD, ".", 1, 16},
        {T::GOBACK, "GOBACK", 2, 12},
        {T::PERIOD, ".", 2, 18}}},
      {"continuation line after a blank line",
       fixed({"     MOVE A TO B.", "", "-    C."}),
       {{"Continuation line with nothing to continue", 3, 7}},
       {{T::IDENTIFIER, "C", 3, 12}, {T::PERIOD, ".", 3, 13}}},
      {"continued literal without its quotation mark",
       fixed({"     DISPLAY 'AB", "-    CD'."}),
       {{"Continuation of a literal must begin with a quotation mark", 2, 12},
        {"Unterminated literal", 2, 14}},
       {{T::IDENTIFIER, "CD", 2, 12}, {T::STRING_LITERAL, ".", 2, 14}}},
      {"unterminated pseudo-text",
       fixed({"     COPY A REPLACING ==X BY Y.", "     GOBACK."}),
       {{"Unterminated pseudo-text", 1, 29}},
       {{T::IDENTIFIER, "X", 1, 31},
        {T::BY, "BY", 1, 33},
        {T::IDENTIFIER, "Y", 1, 36},
        {T::PERIOD, ".", 1, 37},
        {T::GOBACK, "GOBACK", 2, 12},
        {T::PERIOD, ".", 2, 18}}},
      {"EXEC without END-EXEC",
       fixed({"     EXEC SQL COMMIT.", "     GOBACK."}),
       {{"EXEC without END-EXEC", 1, 12}},
       {{T::IDENTIFIER, "EXEC", 1, 12},
        {T::IDENTIFIER, "SQL", 1, 17},
        {T::IDENTIFIER, "COMMIT", 1, 21},
        {T::PERIOD, ".", 1, 27},
        {T::GOBACK, "GOBACK", 2, 12},
        {T::PERIOD, ".", 2, 18}}},
      {"EXEC without END-EXEC before the next EXEC",
       fixed({"     EXEC SQL COMMIT", "     MOVE A TO B", "     EXEC SQL ROLLBACK END-EXEC"}),
       {{"EXEC without END-EXEC", 1, 12}},
       {{T::IDENTIFIER, "EXEC", 1, 12},
        {T::IDENTIFIER, "SQL", 1, 17},
        {T::IDENTIFIER, "COMMIT", 1, 21},
        {T::MOVE, "MOVE", 2, 12},
        {T::IDENTIFIER, "A", 2, 17},
        {T::TO, "TO", 2, 19},
        {T::IDENTIFIER, "B", 2, 22},
        {T::EXEC_BLOCK, "SQL ROLLBACK", 3, 12, "EXEC SQL ROLLBACK END-EXEC"}}},
      {"invalid indicator",
       fixed({"$    GOBACK."}),
       {{"Invalid indicator '$' in column 7", 1, 7}},
       {{T::GOBACK, "GOBACK", 1, 12}, {T::PERIOD, ".", 1, 18}}},
      {"period glued to the next word",
       fixed({"     GOBACK.MOVE"}),
       {{"Period not followed by a space", 1, 18}},
       {{T::GOBACK, "GOBACK", 1, 12}, {T::PERIOD, ".", 1, 18}, {T::MOVE, "MOVE", 1, 19}}},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to any failure message, since the checks below are shared by all
    // cases.
    SCOPED_TRACE(c.name);
    const LexResult result = tokenize(c.source);
    std::vector<std::tuple<std::string, int, int>> diagnostics;
    for (const auto& d : result.diagnostics) {
      // The location is optional and is read just below, so the test has to stop if it is missing.
      ASSERT_TRUE(d.location.has_value());
      EXPECT_EQ(d.severity, ostrevan::core::Severity::warning);
      diagnostics.emplace_back(d.message, d.location->line, d.location->column);
    }
    // Compares the complete lists, so an extra warning fails the test as much as a missing one.
    EXPECT_EQ(diagnostics, c.diagnostics);
    // Without this check the tail could begin before the first token, which is undefined behaviour
    // for the iterator.
    ASSERT_GE(result.tokens.size(), c.tail.size());
    // Wrapped in a LexResult because expect_tokens() takes one; its diagnostics stay empty, the
    // real ones having been compared above.
    LexResult tail;
    tail.tokens = std::vector<Token>(
        result.tokens.end() - static_cast<std::ptrdiff_t>(c.tail.size()), result.tokens.end());
    expect_tokens(tail, c.tail);
  }
}

// There is no time limit in the test itself. If each block were searched to the end of the text,
// the work would grow with the square of the 50000 lines and the run would become very slow.
TEST(Diagnostics, ManyUnclosedExecBlocksStayLinear) {
  // Each EXEC would look for its END-EXEC up to the end of the text; the lexer remembers that
  // none follows.
  std::string source;
  for (int i = 0; i < 50000; ++i)
    source += "           EXEC SQL COMMIT\n";
  const LexResult result = tokenize(source);
  // One warning for each block, even though the search is not repeated each time.
  EXPECT_EQ(result.diagnostics.size(), 50000u);
  // Each unclosed block falls back to three words, EXEC, SQL and COMMIT, hence 3 times 50000.
  EXPECT_EQ(result.tokens.size(), 150000u);
}

TEST(LargeSources, DenseTextOutgrowsTheFirstEstimateOfItsTokenCount) {
  // Several megabytes of short words: more tokens than the lexer reserves room for up front.
  const std::string line = "       ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ\n";
  // A line is 62 bytes long with its line break, so 6 MiB hold 101475 whole lines. With five words
  // a line that makes 507375 tokens, about one for every 12 bytes.
  const std::size_t lines = (std::size_t{6} << 20) / line.size();
  std::string source;
  source.reserve(lines * line.size());
  for (std::size_t i = 0; i < lines; ++i)
    source += line;
  const LexResult result = tokenize(source);
  EXPECT_TRUE(result.diagnostics.empty());
  // Checks that no token was lost or doubled when the storage had to grow.
  ASSERT_EQ(result.tokens.size(), lines * 5);
  const Token& last = result.tokens.back();
  EXPECT_EQ(last.value, "ABCDEFGHIJ");
  EXPECT_EQ(last.location->line, static_cast<int>(lines));
  // The first word is in column 8 and each one takes eleven columns with its blank, so the fifth
  // is at 8 + 4 * 11 = 52.
  EXPECT_EQ(last.location->column, 52);
}

// The programs have no expected rows. What is checked holds for any clean fixed-format source: no
// diagnostics, tokens within columns 8 to 72, and places that strictly increase.
TEST(Corpus, RealProgramsLexCleanlyWithinTheCodeArea) {
  const std::filesystem::path root = std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo";
  // A checkout without the corpus skips the test instead of failing it.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension().string();
    if (!entry.is_regular_file()) continue;
    // Both spellings are listed because the comparison is case-sensitive; other files in the
    // folder are passed over.
    if (extension != ".cbl" && extension != ".CBL" && extension != ".cpy" && extension != ".CPY") {
      continue;
    }
    ++files;
    SCOPED_TRACE(entry.path().string());
    const LexResult result = tokenize(read_file(entry.path()));
    expect_no_diagnostics(result);
    EXPECT_FALSE(result.tokens.empty());
    // Line and column count from 1, so starting at 0 lets the first token pass the order check.
    int line = 0;
    int column = 0;
    for (const Token& token : result.tokens) {
      ASSERT_TRUE(token.location.has_value());
      // Holds in fixed format alone: columns 1 to 6 are the sequence area, 7 is the indicator and
      // everything after 72 is identification.
      EXPECT_GE(token.location->column, 8);
      EXPECT_LE(token.location->column, 72);
      // A later line, or a later column on the same line. Two tokens at one place would fail as
      // well, so a token given twice is noticed.
      const bool ordered = token.location->line > line ||
                           (token.location->line == line && token.location->column > column);
      EXPECT_TRUE(ordered) << describe_token(token);
      line = token.location->line;
      column = token.location->column;
      ASSERT_TRUE(token.value.has_value());
      // Among these programs only a string literal may have an empty value, as '' does; any other
      // empty token would mean that the lexer produced something without reading text.
      EXPECT_FALSE(token.value->empty() && token.type != T::STRING_LITERAL)
          << describe_token(token);
    }
  }
  // Catches a corpus folder that exists but is empty or incomplete, for which the loop would
  // otherwise pass without checking much.
  EXPECT_GT(files, 50u);
}

}  // namespace
