/*
 * Checks the helpers that statement parsers share: telling a paragraph header from an operand,
 * matching keywords, reading subscripts, reporting errors, creating statement nodes and collecting
 * the statements of a clause body. Most tests lex a short source, move the cursor to a chosen
 * token, call one helper, and then check both its answer and where the cursor ended up. A
 * recording host attached through a parse context gathers the warnings and errors. The clause body
 * tests add a small parser registry, through which the collector finds the parser for each nested
 * statement.
 */
#include "ostrevan/parsers/statements/_utils.hpp"

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"
#include "support/files.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::statements::_utils {
namespace {

using core::SourceFormat;
using lexer::Token;
using lexer::TokenType;
using test_support::advance_to;
using test_support::lex_stream;
using test_support::RecordingHost;

// Gives the stream a fresh context on both of its context members, so lookup by either one finds
// the same object. The host is passed as a plain pointer and has to outlive the use of the stream.
std::shared_ptr<core::ParseContext> attach_context(core::ITokenStream& stream, RecordingHost* host,
                                                   const std::vector<std::string>& known = {}) {
  auto context = std::make_shared<core::ParseContext>(host, nullptr,
                                                      std::make_shared<const core::NameSet>(known));
  stream.context = context;
  stream._context = context;
  return context;
}

// ---------------------------------------------------------------------------------------------
// Paragraph-boundary rule

struct BoundaryCase {
  const char* name;
  const char* source;
  const char* cursor;  // value of the token the stream is moved to
  // Counted from 1, for sources in which the value occurs more than once.
  int occurrence;
  // Data names the context knows. They are compared without regard to case, so ws-total is
  // recognised from WS-TOTAL.
  std::vector<std::string> known_names;
  SourceFormat format;
  bool expected;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
  *os << c.name;
}

// Printing and naming the cases by their name member keeps failures readable, as the sources span
// several lines.
class ParagraphBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ParagraphBoundaryTest, JudgesTheTokenAtTheCursor) {
  const BoundaryCase& c = GetParam();
  auto stream = lex_stream(c.source, c.format);
  // Without this check a misspelt cursor value would let the case judge some other token.
  ASSERT_TRUE(advance_to(*stream, c.cursor, c.occurrence)) << c.cursor;
  RecordingHost host;
  attach_context(*stream, &host, c.known_names);
  // Remembered because both judges may look ahead for a period or SECTION but must not move the
  // cursor.
  const std::size_t position = stream->position();

  EXPECT_EQ(looks_like_paragraph_boundary(*stream), c.expected);
  // The division parser and the statement parsers must agree on where a paragraph starts;
  // otherwise one would end a statement where the other sees no header.
  EXPECT_EQ(divisions::is_paragraph_or_section_start(*stream), c.expected);
  EXPECT_EQ(stream->position(), position);
}

// In fixed format seven blanks put a word at column 8, where Area A begins, and eleven put it at
// column 12, in Area B. A header has to be first on its line, begin in Area A, be followed by a
// period or SECTION, and be neither a known data name nor a reserved word. Free format has no
// areas, so being first on the line takes the place of the column test.
const BoundaryCase kBoundaryCases[] = {
    {"sort_giving_file_on_the_statement_line",
     "       MAIN-PARA.\n"
     "           SORT F ON ASCENDING KEY K GIVING OUT-FILE.\n",
     "OUT-FILE",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"sort_giving_file_on_its_own_line_in_area_b",
     "           SORT SORT-FILE\n"
     "               ON ASCENDING KEY SORT-KEY\n"
     "               USING IN-FILE\n"
     "               GIVING OUT-FILE.\n",
     "OUT-FILE",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"header_in_area_a_after_a_statement_without_period",
     "           MOVE WS-A TO WS-B\n"
     "       NEXT-PARA.\n"
     "           DISPLAY WS-B.\n",
     "NEXT-PARA",
     1,
     {"WS-A", "WS-B"},
     SourceFormat::fixed,
     true},
    {"header_after_comment_and_blank_lines",
     "           MOVE WS-A TO WS-B\n"
     "      * next step\n"
     "\n"
     "       NEXT-PARA.\n",
     "NEXT-PARA",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"header_at_column_11_is_still_area_a",
     "           MOVE WS-A TO WS-B\n"
     "          NEXT-PARA.\n",
     "NEXT-PARA",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"first_token_of_the_stream",
     "       NEXT-PARA.\n",
     "NEXT-PARA",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"known_data_name_in_area_a",
     "           MOVE WS-A TO\n"
     "       WS-TOTAL.\n",
     "WS-TOTAL",
     1,
     {"WS-TOTAL"},
     SourceFormat::fixed,
     false},
    {"known_data_name_written_in_lower_case",
     "           MOVE WS-A TO\n"
     "       ws-total.\n",
     "ws-total",
     1,
     {"WS-TOTAL"},
     SourceFormat::fixed,
     false},
    {"reserved_word_in_area_a",
     "           STOP\n"
     "       RUN.\n",
     "RUN",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"scope_terminator_in_area_a",
     "           CALL 'PGM'\n"
     "       END-CALL.\n",
     "END-CALL",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"statement_verb_in_area_a",
     "           MOVE WS-A TO WS-B\n"
     "       ALLOCATE.\n",
     "ALLOCATE",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"first_on_its_line_but_in_area_b",
     "           MOVE WS-A TO WS-B\n"
     "           NEXT-PARA.\n",
     "NEXT-PARA",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"in_area_a_but_not_first_on_its_line",
     "           MOVE WS-A TO WS-B\n"
     "       C D.\n",
     "D",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"not_followed_by_a_period",
     "           WRITE OUT-REC FROM\n"
     "       WS-REC\n"
     "           MOVE WS-A TO WS-B.\n",
     "WS-REC",
     1,
     {},
     SourceFormat::fixed,
     false},
    {"numeric_paragraph_name",
     "           MOVE WS-A TO WS-B\n"
     "       1000.\n",
     "1000",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"paragraph_name_beginning_with_digits",
     "           MOVE WS-A TO WS-B\n"
     "       0100-INIT.\n",
     "0100-INIT",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"section_header",
     "           MOVE WS-A TO WS-B\n"
     "       2000-MAIN SECTION.\n",
     "2000-MAIN",
     1,
     {},
     SourceFormat::fixed,
     true},
    {"free_format_name_first_on_its_line",
     "MOVE WS-A TO WS-B\n"
     "    NEXT-PARA.\n",
     "NEXT-PARA",
     1,
     {},
     SourceFormat::free,
     true},
    {"free_format_name_after_an_operand_on_the_same_line",
     "SORT F ON ASCENDING KEY K GIVING OUT-FILE.\n",
     "OUT-FILE",
     1,
     {},
     SourceFormat::free,
     false},
};

// GoogleTest requires these names to be unique and accepts letters, digits and underscores, so a
// new case must not use blanks or hyphens in its name.
INSTANTIATE_TEST_SUITE_P(Layouts, ParagraphBoundaryTest, ::testing::ValuesIn(kBoundaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no location there is no column and no line start to test, so a plain name followed by a
// period is enough.
TEST(ParagraphBoundaryTest, HandBuiltTokensWithoutLocationsAreJudgedByWordsAlone) {
  core::TokenStream stream({{TokenType::IDENTIFIER, "NEXT-PARA", std::nullopt, std::nullopt},
                            {TokenType::PERIOD, ".", std::nullopt, std::nullopt}});
  EXPECT_TRUE(looks_like_paragraph_boundary(stream));
}

TEST(ParagraphBoundaryWarningTest, IsSentOncePerHeaderAndStream) {
  const char* source =
      "           SORT SORT-FILE ON ASCENDING KEY SORT-KEY\n"
      "       NEXT-PARA.\n";
  RecordingHost host;
  auto first = lex_stream(source);
  // The same text and host but a stream and context of its own, so its warning must not be held
  // back by the one already sent for the first stream.
  auto second = lex_stream(source);
  attach_context(*first, &host);
  attach_context(*second, &host);
  ASSERT_TRUE(advance_to(*first, "NEXT-PARA"));
  ASSERT_TRUE(advance_to(*second, "NEXT-PARA"));

  warn_paragraph_boundary_swallowed(*first);
  // A parser may meet the same header repeatedly while it unwinds, so the repeated call must add
  // nothing.
  warn_paragraph_boundary_swallowed(*first);
  // Warning about the header must not consume it, because the paragraph still has to be parsed
  // from there.
  EXPECT_EQ(first->peek()->value, "NEXT-PARA");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0],
            "Possible missing period: statement ran into paragraph header 'NEXT-PARA' at line 2");

  warn_paragraph_boundary_swallowed(*second);
  EXPECT_EQ(host.warnings.size(), 2u);
}

TEST(ParagraphBoundaryWarningTest, NamesASectionHeaderAndIsDroppedWithoutAHost) {
  auto stream = lex_stream(
      "           OPEN INPUT IN-FILE\n"
      "       2000-MAIN SECTION.\n");
  ASSERT_TRUE(advance_to(*stream, "2000-MAIN"));
  warn_paragraph_boundary_swallowed(*stream);  // no context: nothing to send, nothing breaks

  RecordingHost host;
  auto other = lex_stream(
      "           OPEN INPUT IN-FILE\n"
      "       2000-MAIN SECTION.\n");
  // Attached before the warning is raised, since the host is reached through the stream's context.
  attach_context(*other, &host);
  ASSERT_TRUE(advance_to(*other, "2000-MAIN"));
  warn_paragraph_boundary_swallowed(*other);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"Possible missing period: statement ran into "
                                                    "section header '2000-MAIN' at line 2"});
}

// Every header that the rule finds in real programs is a line that starts a paragraph or a
// section in Area A, and every such line is found.
TEST(ParagraphBoundaryCorpusTest, FindsExactlyTheHeaderLinesOfRealPrograms) {
  const std::filesystem::path folder =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app" / "cbl";
  // The corpus is optional, so a checkout without it skips the test instead of failing.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string source = ostrevan::test_support::read_file(entry.path());

    // Header lines from the text alone: after the PROCEDURE DIVISION header, a line whose
    // Area A holds a word that is followed by a period or by SECTION.
    std::set<int> expected;
    {
      std::istringstream lines(source);
      std::string line;
      int number = 0;
      bool in_procedure = false;
      while (std::getline(lines, line)) {
        ++number;
        // Lines may end in CR LF, and getline removes only the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Columns past 72 are not program text in fixed format, so words there must not count.
        if (line.size() > 72) line.resize(72);
        // Index 6 is column 7, the indicator column; a mark there, such as the asterisk of a
        // comment, rules the line out. The length test makes index 7 readable.
        if (line.size() < 8 || line[6] != ' ') continue;
        // The division header itself is skipped, as PROCEDURE also begins in Area A.
        if (line.find("PROCEDURE DIVISION") != std::string::npos) {
          in_procedure = true;
          continue;
        }
        // A blank at index 7 means that nothing starts at column 8, so this count expects headers
        // to begin exactly there.
        if (!in_procedure || line[7] == ' ') continue;
        // For a line with 0100-INIT. at column 8, end moves from 7 to 16 and rest starts with the
        // period, so the line counts as a header.
        std::size_t end = 7;
        while (end < line.size() && line[end] != ' ' && line[end] != '.')
          ++end;
        const std::string rest = line.substr(end);
        const std::string word = line.substr(7, end - 7);
        // The rfind call with position 0 is a prefix test, so SECTION counts only directly after
        // the name and one blank.
        if ((!rest.empty() && rest[0] == '.') || rest.rfind(" SECTION", 0) == 0)
          expected.insert(number);
      }
    }
    // A source with no header lines has nothing to compare and does not add to the program count.
    if (expected.empty()) continue;
    ++programs;

    auto stream = lex_stream(source);
    RecordingHost host;
    attach_context(*stream, &host);
    // The judging starts here because names in Area A of the earlier divisions can look just like
    // paragraph headers.
    ASSERT_TRUE(advance_to(*stream, "PROCEDURE")) << entry.path();
    std::set<int> found;
    // Every remaining token is judged, not just the first of each line, so an operand wrongly
    // taken for a header shows up as an extra line number.
    while (!stream->is_empty()) {
      if (looks_like_paragraph_boundary(*stream)) found.insert(stream->peek()->location->line);
      stream->consume();
    }
    EXPECT_EQ(found, expected) << entry.path();
  }
  // Guards against an empty pass: if the folder held few programs or the line scan found nothing,
  // the loop alone would report no failure.
  EXPECT_GT(programs, 10);
}

// ---------------------------------------------------------------------------------------------
// Keyword and boundary tests

TEST(StatementBoundaryTest, VerbsAndScopeMarkersAreBoundariesClauseWordsAreNot) {
  auto stream = lex_stream(
      "MOVE ALLOCATE free ELSE WHEN END-IF END-CALL end-string EXEC SQL COMMIT END-EXEC\n"
      "DELIMITED INTO WITH ON NOT OVERFLOW TALLYING USING GIVING RETURNING INPUT OUTPUT "
      "\"GO\" WS-A .\n",
      SourceFormat::free);
  // Holds the token values as the lexer delivers them, so free and end-string stay in lower case.
  // The EXEC block arrives as one token with the value SQL COMMIT.
  const std::unordered_set<std::string> boundaries = {
      "MOVE", "ALLOCATE", "free", "ELSE", "WHEN", "END-IF", "END-CALL", "end-string", "SQL COMMIT"};
  int checked = 0;
  while (const Token* token = stream->consume()) {
    const std::string value = token->value.value_or("");
    // The literal "GO" has the text of a verb but must not count as one, so the token type matters
    // as well as the word.
    EXPECT_EQ(is_statement_boundary(*token), boundaries.count(value) != 0) << value;
    ++checked;
  }
  // 9 boundaries, 12 clause words, then the literal, the name and the period make 24. A lexer that
  // split the EXEC block would change the count.
  EXPECT_EQ(checked, 24);
}

TEST(StatementBoundaryTest, SetsHoldWhatTheStatementParsersRelyOn) {
  EXPECT_EQ(SCOPE_TERMINATORS().count("END-CALL"), 1u);
  EXPECT_EQ(SCOPE_TERMINATORS().count("END-UNSTRING"), 1u);
  // If one of these clause words were a statement keyword, a statement would end before its own
  // clause.
  for (const char* word : {"RETURNING", "GIVING", "NOT", "ON", "USING", ""})
    EXPECT_EQ(STATEMENT_KEYWORDS().count(word), 0u) << word;
  EXPECT_EQ(STATEMENT_TOKEN_TYPES().count(TokenType::CALL), 1u);
  EXPECT_EQ(STATEMENT_TOKEN_TYPES().count(TokenType::IDENTIFIER), 0u);
  EXPECT_EQ(STATEMENT_TOKEN_TYPES().count(TokenType::ON), 0u);
}

TEST(KeywordTest, MatchesByTypeOrByIdentifierWordAndConsumesOnlyOnSuccess) {
  auto stream = lex_stream("to TO \"TO\" WS-A .", SourceFormat::free);
  // "to" is lexed as TO whatever its case; a literal with that text is no keyword.
  EXPECT_TRUE(matches_keyword(*stream, TokenType::TO, "TO"));
  EXPECT_TRUE(try_consume_keyword(*stream, TokenType::TO, "TO"));
  EXPECT_TRUE(try_consume_keyword(*stream, TokenType::TO, "TO"));
  // The cursor is now on the literal, which fails the match and stays where it is, so the position
  // is still 2.
  EXPECT_FALSE(try_consume_keyword(*stream, TokenType::TO, "TO"));
  EXPECT_EQ(stream->position(), 2u);
  stream->consume();
  EXPECT_FALSE(consume_period(*stream));
  // The token's type is not FROM, so the match comes from the identifier's word alone.
  EXPECT_TRUE(matches_keyword(*stream, TokenType::FROM, "WS-A"));
  stream->consume();
  EXPECT_TRUE(consume_period(*stream));
  EXPECT_FALSE(consume_period(*stream));
  // At the end of the stream there is no token, and the answer is a plain false.
  EXPECT_FALSE(matches_keyword(*stream, TokenType::TO, "TO"));
}

TEST(KeywordTest, IdentifierVerbsMatchInAnyCase) {
  auto stream = lex_stream("free PTR.", SourceFormat::free);
  // The type given is deliberately a different one: free is lexed as an identifier, and the
  // comparison of words ignores case.
  EXPECT_TRUE(matches_keyword(*stream, TokenType::UNLOCK, "FREE"));
  EXPECT_EQ(token_value_upper(*stream->peek()), "FREE");
  EXPECT_EQ(token_location(*stream->peek()), models::SourceLocation(1, 1));
  // A token without location or value gives 0, 0 and an empty string, so callers need no check of
  // their own.
  EXPECT_EQ(token_location(Token{}), models::SourceLocation(0, 0));
  EXPECT_EQ(token_value_upper(Token{}), "");
}

TEST(KeywordTest, WordTestsAgreeWithFullUpperCasing) {
  const std::string sharp_s = "\xc3\x9f";  // U+00DF, upper-cases to SS
  const std::string long_s = "\xc5\xbf";   // U+017F, upper-cases to S
  // The list mixes empty, short and long ASCII words with words whose upper case needs more than
  // ASCII folding.
  for (const std::string& text :
       {std::string(), std::string("move"), std::string("Ws-Total-1"), std::string(48, 'a'),
        std::string(60, 'x'), "stra" + sharp_s + "e", long_s + "et"}) {
    EXPECT_EQ(UpperWord(text).view(), core::text::upper(text)) << text;
  }
  // The token views the caller's string, which lives to the end of the full expression.
  const auto identifier = [](const std::string& text) {
    return Token{TokenType::IDENTIFIER, text, std::nullopt, std::nullopt};
  };
  EXPECT_TRUE(value_upper_is(identifier(long_s + "ection"), "SECTION"));
  EXPECT_TRUE(is_statement_boundary(identifier(long_s + "et")));
  // A word that upper-cases to a verb cannot name a procedure either, so this answer has to be the
  // opposite of the one above.
  EXPECT_FALSE(detail::is_procedure_name_word(identifier(long_s + "et")));
  // Matching the whole of SECTION is not enough when a character is left over.
  EXPECT_FALSE(value_upper_is(identifier("Sections"), "SECTION"));
  EXPECT_TRUE(value_upper_is(Token{}, ""));
  // A matching ASCII prefix followed by a character that upper-cases to fewer or more bytes.
  const std::string dotless_i = "\xc4\xb1";  // U+0131, upper-cases to I
  // The dotless i takes two bytes and its upper case one, so a comparison of byte lengths before
  // folding would wrongly reject this word.
  EXPECT_TRUE(value_upper_is(identifier("Sect" + dotless_i + "on"), "SECTION"));
  EXPECT_TRUE(value_upper_is(identifier("Stra" + sharp_s + "e"), "STRASSE"));
  EXPECT_FALSE(value_upper_is(identifier("Xection" + sharp_s), "SECTION"));
  EXPECT_FALSE(value_upper_is(identifier("SECTIO"), "SECTION"));
  // Case folds inside the word lookup; words longer than any keyword are no keyword.
  EXPECT_TRUE(is_statement_boundary(identifier("eLsE")));
  EXPECT_TRUE(is_statement_boundary(identifier("End-Unstring")));
  EXPECT_FALSE(is_statement_boundary(identifier("Else-Total")));
  EXPECT_FALSE(is_statement_boundary(identifier("corresponding")));
  EXPECT_FALSE(detail::is_procedure_name_word(identifier("when")));
  // Reserved without being a boundary: CORRESPONDING ends no statement, yet it cannot name a
  // paragraph.
  EXPECT_FALSE(detail::is_procedure_name_word(identifier("Corresponding")));
  EXPECT_TRUE(detail::is_procedure_name_word(identifier("Corresponding-Total")));

  // The lookup functions and the sets must give the same answers, and no word may be both a verb
  // and a scope terminator.
  for (const std::string& word : STATEMENT_KEYWORDS()) {
    EXPECT_TRUE(is_statement_keyword(word)) << word;
    EXPECT_FALSE(is_scope_terminator(word)) << word;
  }
  for (const std::string& word : SCOPE_TERMINATORS()) {
    EXPECT_TRUE(is_scope_terminator(word)) << word;
    EXPECT_FALSE(is_statement_keyword(word)) << word;
  }
  // The lower-case move fails here because these two functions expect upper-cased text;
  // is_statement_boundary does the folding itself.
  for (const char* word : {"", "move", "MOVES", "END-", "THRU", "WS-A", "END-IFS"}) {
    EXPECT_FALSE(is_statement_keyword(word)) << word;
    EXPECT_FALSE(is_scope_terminator(word)) << word;
  }
}

// ---------------------------------------------------------------------------------------------
// Subscripts

struct SubscriptCase {
  const char* source;
  // Neighbouring groups form one piece, as (I)(1:2) does. An unclosed group gives what was read
  // before a period or the next verb.
  const char* piece;  // null: nothing consumed
  const char* left;   // value of the token left at the cursor, null at the end
};

TEST(SubscriptTest, TakesTheParenthesisedTextAsOnePiece) {
  const SubscriptCase cases[] = {
      {"T(I, 1) X", "(I, 1)", "X"},
      {"T(2:3).", "(2:3)", "."},
      {"T(I + 1)", "(I + 1)", nullptr},
      {"T(-1)", "(-1)", nullptr},
      {"T(I)(1:2) MOVE", "(I)(1:2)", "MOVE"},
      {"T(FUNCTION MOD(I, 2))", "(FUNCTION MOD(I, 2))", nullptr},
      {"T(\"A\")", "(\"A\")", nullptr},
      {"T(I. MOVE", "(I", "."},
      {"T(I MOVE A", "(I", "MOVE"},
      {"T OF G", nullptr, "OF"},
  };
  for (const SubscriptCase& c : cases) {
    auto stream = lex_stream(c.source, SourceFormat::free);
    // Steps over T, since the helper expects the cursor on the opening parenthesis.
    stream->consume();
    // Seeded with the name to show that the helper appends to the list and adds a single entry,
    // however many tokens it joins.
    std::vector<std::string> parts{"T"};
    const bool consumed = consume_optional_subscript(*stream, parts);
    EXPECT_EQ(consumed, c.piece != nullptr) << c.source;
    if (c.piece != nullptr) {
      EXPECT_EQ(parts, (std::vector<std::string>{"T", c.piece})) << c.source;
    } else {
      EXPECT_EQ(parts, std::vector<std::string>{"T"}) << c.source;
    }
    // When the parenthesis never closes, the token that stopped the reading must still be here for
    // the caller: the period in T(I. MOVE, the verb in T(I MOVE A.
    const Token* left = stream->peek();
    if (c.left == nullptr) {
      EXPECT_EQ(left, nullptr) << c.source;
    } else {
      ASSERT_NE(left, nullptr) << c.source;
      EXPECT_EQ(left->value, c.left) << c.source;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Context, errors, statement creation

TEST(ParseContextAccessTest, PrefersContextThenFallsBackToUnderscoreContext) {
  core::TokenStream stream({});
  EXPECT_EQ(get_parse_context(stream), nullptr);
  auto fallback = std::make_shared<core::ParseContext>(nullptr, nullptr);
  // With context still unset, the lookup has to find this one; once both are set, context wins.
  stream._context = fallback;
  EXPECT_EQ(get_parse_context(stream), fallback);
  auto preferred = std::make_shared<core::ParseContext>(nullptr, nullptr);
  stream.context = preferred;
  EXPECT_EQ(get_parse_context(stream), preferred);
}

TEST(ReportParseErrorTest, RecordsAndReturnsUnlessTheHostFailsFast) {
  // Without a context there is nowhere to record the error, and the call simply returns.
  report_parse_error(nullptr, "ignored", std::nullopt);

  RecordingHost host;
  auto context = std::make_shared<core::ParseContext>(&host, nullptr);
  report_parse_error(context, "MOVE statement requires TO before its target(s)",
                     models::SourceLocation(4, 12));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].message, "MOVE statement requires TO before its target(s)");
  EXPECT_EQ(host.errors[0].location, models::SourceLocation(4, 12));

  host.mode = core::ErrorMode::fail_fast;
  EXPECT_THROW(report_parse_error(context, "second", models::SourceLocation(5, 12)),
               core::exceptions::ParseError);
  // The second error is recorded before the exception leaves, on the host as well as in the
  // context, so failing fast loses no message.
  EXPECT_EQ(host.errors.size(), 2u);
  EXPECT_EQ(context->errors.size(), 2u);
}

// Notes the class name of each request and then lets the base class build the node, so the
// statement under test is a real one.
class RecordingFactory : public core::ASTFactory {
 public:
  models::NodePtr create(const core::NodeClass& node_class,
                         std::optional<models::SourceLocation> location) override {
    created.push_back(node_class.name);
    return ASTFactory::create(node_class, location);
  }
  std::vector<std::string> created;
};

TEST(CreateStatementTest, ConsumesTheVerbAndCreatesThroughTheFactory) {
  auto factory = std::make_shared<RecordingFactory>();
  core::ScopedFactory scope(factory);
  auto stream = lex_stream("           OPEN INPUT F.\n");
  auto [node, verb] = create_statement<models::IOOpenStatement>(*stream);
  ASSERT_NE(verb, nullptr);
  EXPECT_EQ(verb->type, TokenType::OPEN);
  ASSERT_NE(std::dynamic_pointer_cast<models::IOOpenStatement>(node), nullptr);
  // The eleven leading blanks put OPEN at column 12, and the node takes its location from the
  // verb.
  EXPECT_EQ(node->location, models::SourceLocation(1, 12));
  EXPECT_EQ(factory->created, std::vector<std::string>{"IOOpenStatement"});
  EXPECT_EQ(stream->peek()->value, "INPUT");
  // Compares pointers, not values: the token found by looking back must be the very one that was
  // consumed as the verb.
  EXPECT_EQ(previous_meaningful_token(*stream), verb);

  core::TokenStream empty({});
  // An empty stream still gives a node, located at 0, 0, so a caller has to test the verb pointer
  // to notice that nothing was read.
  auto [empty_node, no_verb] = create_statement<models::IOOpenStatement>(empty);
  EXPECT_EQ(no_verb, nullptr);
  EXPECT_EQ(empty_node->location, models::SourceLocation(0, 0));
  EXPECT_EQ(previous_meaningful_token(empty), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Clause bodies

class ClauseBodyTest : public ::testing::Test {
 protected:
  // Only MOVE and ADD get a parser; the test for skipped tokens depends on DISPLAY having none.
  void SetUp() override {
    registry_ = std::make_shared<core::StatementParserRegistry>();
    registry_->register_parser(
        std::make_shared<test_support::SimpleStatementParser>(TokenType::MOVE, "MOVE"));
    registry_->register_parser(
        std::make_shared<test_support::SimpleStatementParser>(TokenType::ADD, "ADD"));
  }

  // Takes registry_ as it is at the time of the call, so a test that replaces the registry must do
  // so before asking for a stream.
  std::unique_ptr<core::TokenStream> stream(const std::string& source) {
    auto result = lex_stream(source);
    result->_registry = registry_;
    attach_context(*result, &host_);
    return result;
  }

  // Expects each node to be a Statement, as the cast result is used without a test. A statement
  // without a type shows up as a question mark.
  static std::vector<std::string> verbs(const models::StatementList& statements) {
    std::vector<std::string> result;
    for (const auto& node : statements)
      result.push_back(
          std::dynamic_pointer_cast<models::Statement>(node)->statement_type.value_or("?"));
    return result;
  }

  std::shared_ptr<core::StatementParserRegistry> registry_;
  RecordingHost host_;
};

TEST_F(ClauseBodyTest, StopsBeforeEachEndOfBody) {
  struct Case {
    const char* body;
    std::vector<std::string> verbs;
    const char* left;
  };
  // ELSE, WHEN, END-IF and END-PERFORM end the body although the call does not list them, because
  // they belong to an enclosing statement. A period ends it too: in MOVE A TO B. MOVE C TO D. the
  // first MOVE is read together with its period and the cursor stops at the second MOVE. A period
  // right at the start is left alone.
  const Case cases[] = {
      {"MOVE A TO B ADD 1 TO C END-STRING", {"MOVE", "ADD"}, "END-STRING"},
      {"MOVE A TO B NOT ON OVERFLOW MOVE C TO D", {"MOVE"}, "NOT"},
      {"MOVE A TO B ELSE MOVE C TO D", {"MOVE"}, "ELSE"},
      {"MOVE A TO B WHEN 1 MOVE C TO D", {"MOVE"}, "WHEN"},
      {"MOVE A TO B END-IF", {"MOVE"}, "END-IF"},
      {"MOVE A TO B END-PERFORM", {"MOVE"}, "END-PERFORM"},
      {"end-unstring", {}, "end-unstring"},
      {". MOVE A TO B", {}, "."},
      {"MOVE A TO B. MOVE C TO D.", {"MOVE"}, "MOVE"},
  };
  for (const Case& c : cases) {
    // The blanks put the body in Area B, where its words cannot be taken for paragraph headers.
    auto ts = stream(std::string("           ") + c.body + "\n");
    const auto statements = collect_clause_stmts(*ts, {"END-STRING", "END-UNSTRING"});
    EXPECT_EQ(verbs(statements), c.verbs) << c.body;
    ASSERT_NE(ts->peek(), nullptr) << c.body;
    EXPECT_EQ(ts->peek()->value, c.left) << c.body;
  }
}

TEST_F(ClauseBodyTest, StopsAtTheNextParagraphHeaderAndAtTheEndOfTheProgram) {
  // The first MOVE has no period, so nothing but the header rule can end the body here.
  auto ts = stream(
      "           MOVE A TO B\n"
      "       NEXT-PARA.\n");
  EXPECT_EQ(verbs(collect_clause_stmts(*ts, {})), std::vector<std::string>{"MOVE"});
  EXPECT_EQ(ts->peek()->value, "NEXT-PARA");

  // END PROGRAM closes the program itself and has to stay on the stream for whoever reads the
  // program's end.
  auto end = stream("       END PROGRAM PGM.\n");
  EXPECT_TRUE(collect_clause_stmts(*end, {}).empty());
  EXPECT_EQ(end->peek()->value, "END");
}

TEST_F(ClauseBodyTest, SkipsTokensNoParserAcceptsWarningOncePerVerb) {
  auto ts = stream(
      "           DISPLAY 'X' WS-A\n"
      "           MOVE A TO B END-STRING\n");
  EXPECT_EQ(verbs(collect_clause_stmts(*ts, {"END-STRING"})), std::vector<std::string>{"MOVE"});
  EXPECT_EQ(ts->peek()->value, "END-STRING");
  // Three tokens are skipped, DISPLAY, 'X' and WS-A, but the verb alone earns a warning. Comparing
  // the whole list proves that the operands add none.
  EXPECT_EQ(host_.warnings,
            std::vector<std::string>{"Unsupported statement 'DISPLAY' at line 1 skipped inside a "
                                     "clause body: no parser is registered for this verb"});
}

TEST_F(ClauseBodyTest, WithoutARegistryEveryTokenIsSkipped) {
  auto ts = stream("           MOVE A TO B END-STRING\n");
  // Assigning null and calling reset must both count as having no registry. MOVE then finds no
  // parser, and its tokens are passed over up to END-STRING.
  ts->_registry = nullptr;
  EXPECT_TRUE(collect_clause_stmts(*ts, {"END-STRING"}).empty());
  EXPECT_EQ(ts->peek()->value, "END-STRING");

  ts = stream("           MOVE A TO B END-STRING\n");
  ts->_registry.reset();
  EXPECT_TRUE(collect_clause_stmts(*ts, {"END-STRING"}).empty());
  EXPECT_EQ(ts->peek()->value, "END-STRING");
}

// Claims every MOVE, yet returns no node and leaves the cursor where it was, the worst case for a
// loop that relies on parsers to advance.
class StuckParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& ts) const override {
    return matches_keyword(ts, TokenType::MOVE, "MOVE");
  }
  std::string_view class_name() const override { return "StuckParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream&) override { return nullptr; }
};

TEST_F(ClauseBodyTest, AParserThatConsumesNothingCannotHangTheBody) {
  // Replaces the registry from SetUp, whose MOVE parser would otherwise take part.
  registry_ = std::make_shared<core::StatementParserRegistry>();
  registry_->register_parser(std::make_shared<StuckParser>());
  auto ts = stream("           MOVE A TO B MOVE C TO D.\n");
  EXPECT_TRUE(collect_clause_stmts(*ts, {}).empty());
  // The collector has to step over the tokens itself, from the first MOVE through D, until the
  // period ends the body. The null results add no statements.
  EXPECT_EQ(ts->peek()->value, ".");
}

// NEST <body> END-NEST, the body read with collect_clause_stmts: nesting without bound.
class NestingParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& ts) const override {
    return matches_keyword(ts, TokenType::IDENTIFIER, "NEST");
  }
  std::string_view class_name() const override { return "NestingParser"; }

 protected:
  // Recursion runs from here through collect_clause_stmts and the registry back to this method,
  // one round for each NEST. The first token can be dereferenced because matches has already seen
  // it.
  models::NodePtr do_parse(core::ITokenStream& ts) override {
    auto node = std::make_shared<models::Statement>(token_location(*ts.consume()));
    for (auto& statement : collect_clause_stmts(ts, {"END-NEST"}))
      node->add_child(std::move(statement));
    // END-NEST may be absent when the body ended for another reason, such as a period; the cursor
    // is then left for the enclosing level.
    if (const Token* end = ts.peek(); end != nullptr && token_value_upper(*end) == "END-NEST")
      ts.consume();
    return node;
  }
};

TEST_F(ClauseBodyTest, DeepNestingIsReportedInsteadOfOverflowingTheStack) {
  registry_->register_parser(std::make_shared<NestingParser>());
  std::string source;
  // Far above the limit of 200 levels, so the guard must act long before the recursion reaches the
  // innermost NEST.
  constexpr int kDepth = 5000;
  for (int i = 0; i < kDepth; ++i)
    source += "           NEST\n";
  for (int i = 0; i < kDepth; ++i)
    source += "           END-NEST\n";
  auto ts = stream(source);
  const auto statements = collect_clause_stmts(*ts, {});
  // Reaching the limit must not discard the outer statements that were already being built.
  EXPECT_FALSE(statements.empty());
  ASSERT_FALSE(host_.errors.empty());
  // The host collects errors here instead of failing fast, so parsing goes on after the report;
  // the first error has to be the nesting message, not some later consequence of it.
  EXPECT_EQ(host_.errors[0].message,
            "Clause bodies nested more than 200 levels deep; the inner body is read as part of "
            "the enclosing statement");
}

}  // namespace
}  // namespace ostrevan::parsers::statements::_utils
