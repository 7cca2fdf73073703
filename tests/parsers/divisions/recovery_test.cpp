/*
 * Runs StatementRecoveryHandler over short lexed COBOL snippets and checks the warnings it issues,
 * the ParseError it builds and the token it leaves at the cursor. The handler asks the parser for
 * its host at the time of the call, so tests swap, reconfigure or remove that host to steer it.
 * Column position matters in the snippets: seven leading spaces put a word in column 8, where
 * paragraph and section headers start, and eleven put it in column 12, where statements start. The
 * last test checks the boundary predicates without the handler.
 */
#include "ostrevan/parsers/divisions/procedure_recovery.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::divisions {
namespace {

using core::exceptions::ParseError;
using lexer::Token;
using test_support::advance_to;
using test_support::lex_stream;
using test_support::RecordingHost;

class HostedParser : public BaseDivisionParser {
 public:
  core::IParserHost* current_host() const override { return host; }
  core::IParserHost* host = nullptr;
};

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() { parser_.host = &host_; }

  // The stream of `source` with the cursor on the `occurrence`-th token of that value.
  std::unique_ptr<core::TokenStream> at(const std::string& source, const char* value,
                                        int occurrence = 1) {
    auto stream = lex_stream(source);
    EXPECT_TRUE(advance_to(*stream, value, occurrence)) << value;
    return stream;
  }

  static std::string left(const core::ITokenStream& stream) {
    const Token* token = stream.peek();
    return token == nullptr ? "<end>" : token->value.value_or("<none>");
  }

  // Declaration order matters: handler_ is initialised from parser_, so parser_ has to be
  // constructed first.
  RecordingHost host_;
  HostedParser parser_;
  StatementRecoveryHandler handler_{parser_};
};

TEST_F(RecoveryTest, WarnsAboutVerbsStrayWordsAndStrayScopeMarkers) {
  const char* source =
      "           DISPLAY 'X'\n"
      "           WS-A\n"
      "           ELSE END-IF END-CALL\n";
  auto stream = lex_stream(source);
  // The text holds six words but yields five messages: END-CALL, unlike END-IF, is passed over
  // silently, and so are the null token and the token without a value below.
  while (const Token* token = stream->consume())
    handler_.warn_unsupported_statement(token);
  handler_.warn_unsupported_statement(nullptr);
  const Token without_text{lexer::TokenType::IDENTIFIER, std::nullopt, std::nullopt,
                           models::SourceLocation(4, 12)};
  handler_.warn_unsupported_statement(&without_text);
  EXPECT_EQ(host_.warnings,
            (std::vector<std::string>{
                "Unsupported statement 'DISPLAY' at line 1 skipped: no parser is registered for "
                "this verb",
                "Unexpected 'X' at line 1 skipped: it does not begin a statement",
                "Unexpected 'WS-A' at line 2 skipped: it does not begin a statement",
                "Stray 'ELSE' at line 3 skipped: it closes no open statement",
                "Stray 'END-IF' at line 3 skipped: it closes no open statement"}));
}

TEST_F(RecoveryTest, WarningsFollowTheParsersCurrentHost) {
  auto stream = lex_stream("           DISPLAY 'X'.\n");
  // Three calls leave one recorded warning: without a host nothing falls back to host_, the second
  // call reaches later, and the third is refused through accepts_warnings.
  parser_.host = nullptr;
  handler_.warn_unsupported_statement(stream->peek());
  RecordingHost later;
  parser_.host = &later;
  handler_.warn_unsupported_statement(stream->peek());
  later.accepts_warnings = false;
  handler_.warn_unsupported_statement(stream->peek());
  EXPECT_EQ(later.warnings.size(), 1u);
  EXPECT_TRUE(host_.warnings.empty());
}

TEST_F(RecoveryTest, WrapsAnyExceptionIntoAParseErrorForTheStatement) {
  auto stream = lex_stream("\n\n           DISPLAY 'X'.\n");
  const ParseError error = handler_.wrap_unexpected(std::runtime_error("boom"), stream->peek());
  EXPECT_STREQ(error.what(), "Unexpected error while parsing statement 'DISPLAY' at line 3: boom");
  EXPECT_EQ(error.location(), models::SourceLocation(3, 12));

  // Without a token the message loses the verb and line, and the location stays empty. Wrapping
  // only builds the error; the empty host_.errors shows that it reports nothing itself.
  const ParseError bare = handler_.wrap_unexpected(std::logic_error("bad"), nullptr);
  EXPECT_STREQ(bare.what(), "Unexpected error while parsing statement: bad");
  EXPECT_FALSE(bare.location().has_value());
  EXPECT_TRUE(host_.errors.empty());
}

struct SkipCase {
  const char* name;
  const char* source;
  const char* cursor;
  const char* left;
};

TEST_F(RecoveryTest, SkipsToWhereTheNextStatementParagraphOrSectionMayBegin) {
  // A period is consumed, whereas a verb, a header, ELSE or END PROGRAM is left at the cursor.
  // OUT-FILE is followed by a period like a paragraph name but belongs to the SORT, so skipping
  // runs on to CLOSE. The END of AT END does not stop the skip. In "EXIT MOVE" the cursor already
  // stands on a verb, so one token has to be taken first or recovery would not advance.
  const SkipCase cases[] = {
      {"through_the_period", "           DISPLAY A B. MOVE A TO B.\n", "DISPLAY", "MOVE"},
      {"before_the_next_verb", "           DISPLAY A MOVE B TO C.\n", "DISPLAY", "MOVE"},
      {"before_a_paragraph_header",
       "           DISPLAY A\n"
       "       NEXT-PARA.\n",
       "DISPLAY", "NEXT-PARA"},
      {"before_a_section_header",
       "           DISPLAY A\n"
       "       2000-MAIN SECTION.\n",
       "DISPLAY", "2000-MAIN"},
      {"an_operand_before_a_period_is_no_header",
       "           SORT SORT-FILE ON ASCENDING KEY K\n"
       "               GIVING OUT-FILE.\n"
       "           CLOSE IN-FILE.\n",
       "SORT", "CLOSE"},
      {"at_end_inside_the_statement",
       "           READ IN-FILE AT END\n"
       "               MOVE 1 TO WS-EOF\n",
       "READ", "MOVE"},
      {"before_end_program",
       "           DISPLAY A\n"
       "       END PROGRAM PGM.\n",
       "DISPLAY", "END"},
      {"before_else", "           DISPLAY A ELSE DISPLAY B\n", "DISPLAY", "ELSE"},
      {"a_period_alone", "           DISPLAY A . MOVE A TO B.\n", ".", "MOVE"},
      {"at_least_the_token_at_the_cursor", "           EXIT MOVE A TO B.\n", "EXIT", "MOVE"},
      {"to_the_end_of_the_stream", "           DISPLAY A\n", "DISPLAY", "<end>"},
  };
  for (const SkipCase& c : cases) {
    auto stream = at(c.source, c.cursor);
    handler_.skip_to_next_statement(*stream);
    EXPECT_EQ(left(*stream), c.left) << c.name;
  }
  core::TokenStream empty({});
  handler_.skip_to_next_statement(empty);
  EXPECT_TRUE(empty.is_empty());
}

TEST_F(RecoveryTest, FailFastRaisesTheErrorAgainAndLeavesTheStream) {
  host_.mode = core::ErrorMode::fail_fast;
  auto stream = at("           MOVE A B C.\n", "MOVE");
  const Token* verb = stream->peek();
  try {
    handler_.handle_statement_error(ParseError("bad MOVE", models::SourceLocation(1, 12)), verb,
                                    *stream);
    FAIL() << "no ParseError";
  } catch (const ParseError& error) {
    EXPECT_STREQ(error.what(), "bad MOVE");
  }
  // The same token pointer shows that the cursor has not moved, and the two empty lists show that
  // the error is thrown without being recorded.
  EXPECT_EQ(stream->peek(), verb);
  EXPECT_TRUE(host_.errors.empty());
  EXPECT_TRUE(handler_.errors().empty());
}

TEST_F(RecoveryTest, CollectAllRecordsTheErrorAndResynchronises) {
  struct Case {
    const char* name;
    const char* cursor;  // where the failed parser left the cursor
    int occurrence;
    const char* left;
  };
  const char* source =
      "           MOVE A B C. DISPLAY X\n"
      "           ADD 1 TO B\n"
      "       NEXT-PARA.\n";
  // Skipping happens only while the cursor is still on or inside the failed statement. From MOVE
  // or B it runs past the period to DISPLAY; a cursor already on the period, the next verb or a
  // header stays put. Skipping from DISPLAY regardless would lose that statement and land on ADD.
  const Case cases[] = {
      {"nothing_consumed", "MOVE", 1, "DISPLAY"},
      {"stopped_inside_the_statement", "B", 1, "DISPLAY"},
      {"stopped_at_the_period", ".", 1, "."},
      {"stopped_at_the_next_verb", "DISPLAY", 1, "DISPLAY"},
      {"stopped_at_a_paragraph_header", "NEXT-PARA", 1, "NEXT-PARA"},
  };
  for (const Case& c : cases) {
    auto stream = lex_stream(source);
    const Token* verb = stream->peek();
    ASSERT_TRUE(advance_to(*stream, c.cursor, c.occurrence)) << c.name;
    handler_.handle_statement_error(ParseError("bad MOVE"), verb, *stream);
    EXPECT_EQ(left(*stream), c.left) << c.name;
  }
  ASSERT_EQ(host_.errors.size(), std::size(cases));
  EXPECT_EQ(host_.errors[0].message, "bad MOVE");
  EXPECT_EQ(host_.errors[0].location, models::SourceLocation(1, 12));  // the verb's
  EXPECT_EQ(handler_.errors().size(), std::size(cases));

  auto stream = lex_stream(source);
  // An error with its own location keeps 9,9; the verb's 1,12 is filled in only when the error has
  // none, as in the loop above.
  handler_.handle_statement_error(ParseError("located", models::SourceLocation(9, 9)),
                                  stream->peek(), *stream);
  EXPECT_EQ(host_.errors.back().location, models::SourceLocation(9, 9));
}

TEST_F(RecoveryTest, WithoutAHostErrorsAreKeptByTheHandler) {
  parser_.host = nullptr;
  auto stream = lex_stream("           MOVE A B C.\n");
  // A missing host means collecting, not failing fast: the call returns, the error stays with the
  // handler, and skipping past the only period empties the stream.
  handler_.handle_statement_error(ParseError("bad MOVE"), stream->peek(), *stream);
  ASSERT_EQ(handler_.errors().size(), 1u);
  EXPECT_STREQ(handler_.errors()[0].what(), "bad MOVE");
  EXPECT_TRUE(stream->is_empty());
}

TEST(ProcedureBoundariesTest, SectionMarkersAndStatementKeywords) {
  auto stream = lex_stream(
      "       1000-INIT SECTION.\n"
      "       MAIN-PARA.\n"
      "           MOVE A TO SECTION-X.\n");
  // The section check reads ahead from the name, so it holds with the cursor on 1000-INIT.
  // MAIN-PARA is a header without being a section, and MOVE is neither, even with SECTION-X later
  // in its statement.
  EXPECT_TRUE(is_section_marker(*stream));
  EXPECT_TRUE(is_paragraph_or_section_start(*stream));
  ASSERT_TRUE(advance_to(*stream, "MAIN-PARA"));
  EXPECT_FALSE(is_section_marker(*stream));
  EXPECT_TRUE(is_paragraph_or_section_start(*stream));
  ASSERT_TRUE(advance_to(*stream, "MOVE"));
  EXPECT_FALSE(is_section_marker(*stream));
  EXPECT_FALSE(is_paragraph_or_section_start(*stream));

  for (const char* verb : {"MOVE", "ALLOCATE", "FREE", "EXIT", "GOBACK", "EXEC"})
    EXPECT_TRUE(is_statement_keyword(verb)) << verb;
  // Matching is case-sensitive, so lowercase "move" fails; clause words and scope terminators are
  // not verbs either.
  for (const char* word : {"", "move", "GIVING", "END-IF", "SECTION", "NEXT-PARA"})
    EXPECT_FALSE(is_statement_keyword(word)) << word;
}

}  // namespace
}  // namespace ostrevan::parsers::divisions
