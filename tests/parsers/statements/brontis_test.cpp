/*
 * Feeds CALL statements to the parser, mostly through StatementFixture, and checks the node, the
 * tokens left in the stream and what the host collected. The first tables cover the name,
 * parameters and targets, then the handler bodies, whose statements are parsed through the
 * registry attached to the stream. Later tests take pieces away or break them: no registry, no
 * context, no warning sink, tokens without a location, a parser that throws, and nesting past the
 * limit. Settings on the host or registry must be made before parse(), and rest() is read after
 * it.
 */
#include "ostrevan/parsers/statements/brontis.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "parsers/statements/call_bodies.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::CallParameter;
using models::CallStatement;
using parsers::statements::CallStatementParser;
using test_support::Body;
using test_support::describe_all;
using test_support::describe_body;
using test_support::StatementFixture;
using ::testing::HasSubstr;

// Filled by position in the rows. The two neighbouring optional strings, returning and giving, are
// easy to swap unnoticed, so keep their order when adding a field.
struct CallCase {
  std::string label;
  std::string source;
  std::optional<std::string> program;
  // True when the program is named by an identifier and false for a literal: CALL WS-PGM is
  // dynamic, CALL 'PGM' is not.
  bool dynamic;
  // Pairs the item's text with its passing mode. Numeric literals are kept as text, so VALUE 1.5
  // becomes {"1.5", "VALUE"}.
  std::vector<CallParameter> params;
  std::optional<std::string> returning;
  std::optional<std::string> giving;
  // Shows who owns the period. A period that closes the CALL is consumed, giving an empty string,
  // but after END-CALL the statement is already closed and "." remains.
  std::string rest;
};

TEST(CallStatementParser, StatementForms) {
  // The mode is state that lasts until the next mode word: in 'BY CONTENT A B BY VALUE C' both A
  // and B are CONTENT, and a BY without a mode word changes nothing. A new USING resets it, so
  // 'USING BY VALUE A USING B' gives B by reference. Words that belong together form one item: 'T
  // (I, J) (2:3)' becomes "T(I, J)(2:3)", and its inner comma separates no parameters.
  const std::vector<CallCase> cases = {
      {"static call closed by a period", "CALL 'PGM'.", "PGM", false, {}, {}, {}, ""},
      {"dynamic call keeps the identifier's case",
       "CALL Ws-Pgm-Name.",
       "Ws-Pgm-Name",
       true,
       {},
       {},
       {},
       ""},
      {"USING items are by reference by default",
       "CALL 'PGM' USING A B C.",
       "PGM",
       false,
       {{"A", "REFERENCE"}, {"B", "REFERENCE"}, {"C", "REFERENCE"}},
       {},
       {},
       ""},
      {"commas separate items",
       "CALL 'CEE3ABD' USING ABCODE, TIMING.",
       "CEE3ABD",
       false,
       {{"ABCODE", "REFERENCE"}, {"TIMING", "REFERENCE"}},
       {},
       {},
       ""},
      {"a BY phrase holds until the next one",
       "CALL 'PGM' USING BY CONTENT A B BY VALUE C BY REFERENCE D.",
       "PGM",
       false,
       {{"A", "CONTENT"}, {"B", "CONTENT"}, {"C", "VALUE"}, {"D", "REFERENCE"}},
       {},
       {},
       ""},
      {"mode words in any case; names as written",
       "call 'pgm' using by content x.",
       "pgm",
       false,
       {{"x", "CONTENT"}},
       {},
       {},
       ""},
      {"a mode word without BY sets the mode of the parameters after it",
       "CALL 'SUBPGM' USING REFERENCE P1 CONTENT P2 P3 VALUE 5.",
       "SUBPGM",
       false,
       {{"P1", "REFERENCE"}, {"P2", "CONTENT"}, {"P3", "CONTENT"}, {"5", "VALUE"}},
       {},
       {},
       ""},
      {"BY without a mode word keeps the mode",
       "CALL 'PGM' USING BY CONTENT A BY X.",
       "PGM",
       false,
       {{"A", "CONTENT"}, {"X", "CONTENT"}},
       {},
       {},
       ""},
      {"BY before the period adds nothing", "CALL 'PGM' USING BY.", "PGM", false, {}, {}, {}, ""},
      {"OMITTED is an item",
       "CALL 'PGM' USING A OMITTED B.",
       "PGM",
       false,
       {{"A", "REFERENCE"}, {"OMITTED", "REFERENCE"}, {"B", "REFERENCE"}},
       {},
       {},
       ""},
      {"literals are items",
       "CALL 'PGM' USING BY CONTENT 'TEXT' BY VALUE 0 1.5.",
       "PGM",
       false,
       {{"TEXT", "CONTENT"}, {"0", "VALUE"}, {"1.5", "VALUE"}},
       {},
       {},
       ""},
      {"every USING starts by reference",
       "CALL 'PGM' USING BY VALUE A USING B.",
       "PGM",
       false,
       {{"A", "VALUE"}, {"B", "REFERENCE"}},
       {},
       {},
       ""},
      {"RETURNING",
       "CALL WS-PGM USING A RETURNING WS-RC.",
       "WS-PGM",
       true,
       {{"A", "REFERENCE"}},
       "WS-RC",
       {},
       ""},
      {"GIVING",
       "CALL 'PGM' USING A GIVING WS-RC.",
       "PGM",
       false,
       {{"A", "REFERENCE"}},
       {},
       "WS-RC",
       ""},
      {"RETURNING without a target", "CALL 'PGM' RETURNING.", "PGM", false, {}, {}, {}, ""},
      {"GIVING a literal ends the statement",
       "CALL 'PGM' GIVING 5.",
       "PGM",
       false,
       {},
       {},
       {},
       "5 ."},
      {"ADDRESS OF and LENGTH OF are one item each",
       "CALL 'CEEGTST' USING HEAP-ID, BY REFERENCE LENGTH OF WS-AREA, ADDRESS OF WS-PTR, FC.",
       "CEEGTST",
       false,
       {{"HEAP-ID", "REFERENCE"},
        {"LENGTH OF WS-AREA", "REFERENCE"},
        {"ADDRESS OF WS-PTR", "REFERENCE"},
        {"FC", "REFERENCE"}},
       {},
       {},
       ""},
      {"qualified, subscripted and reference-modified items",
       "CALL 'SUBPGM' USING FIELD-A OF GROUP-B IN REC-C, TABLE-ENTRY(IDX), WS-TEXT(1:8),\n"
       "     T (I, J) (2:3) BY CONTENT FUNCTION LENGTH(WS-TEXT) RETURNING WS-RC.",
       "SUBPGM",
       false,
       {{"FIELD-A OF GROUP-B IN REC-C", "REFERENCE"},
        {"TABLE-ENTRY(IDX)", "REFERENCE"},
        {"WS-TEXT(1:8)", "REFERENCE"},
        {"T(I, J)(2:3)", "REFERENCE"},
        {"FUNCTION LENGTH(WS-TEXT)", "CONTENT"}},
       "WS-RC",
       {},
       ""},
      {"DL/I call keeps its positions",
       "CALL 'CBLTDLI' USING DLI-GU, PCB-MASK(1), IO-AREA OF WS-SEG, SSA-ROOT, SSA-CHILD.",
       "CBLTDLI",
       false,
       {{"DLI-GU", "REFERENCE"},
        {"PCB-MASK(1)", "REFERENCE"},
        {"IO-AREA OF WS-SEG", "REFERENCE"},
        {"SSA-ROOT", "REFERENCE"},
        {"SSA-CHILD", "REFERENCE"}},
       {},
       {},
       ""},
      {"END-CALL is consumed, the period after it stays",
       "CALL 'PGM' USING A END-CALL.",
       "PGM",
       false,
       {{"A", "REFERENCE"}},
       {},
       {},
       "."},
      {"the next verb ends USING and the statement",
       "CALL 'PGM' USING A DISPLAY 'X'.",
       "PGM",
       false,
       {{"A", "REFERENCE"}},
       {},
       {},
       "DISPLAY X ."},
      {"the next verb right after the name",
       "CALL 'PGM' OPEN INPUT F.",
       "PGM",
       false,
       {},
       {},
       {},
       "OPEN INPUT F ."},
      {"ON with another word ends the statement",
       "CALL 'PGM' USING A ON SIZE ERROR",
       "PGM",
       false,
       {{"A", "REFERENCE"}},
       {},
       {},
       "ON SIZE ERROR"},
      {"NOT without [ON] EXCEPTION ends the statement",
       "CALL 'PGM' NOT AT END",
       "PGM",
       false,
       {},
       {},
       {},
       "NOT AT END"},
      {"a qualifier that qualifies nothing ends the phrase",
       "CALL 'PGM' USING A OF",
       "PGM",
       false,
       {{"A", "REFERENCE"}},
       {},
       {},
       "OF"},
      {"qualified program name and targets",
       "CALL PGM-NAME OF WS-NAMES USING T (I) RETURNING RC OF G.",
       "PGM-NAME OF WS-NAMES",
       true,
       {{"T(I)", "REFERENCE"}},
       "RC OF G",
       {},
       ""},
      {"USING at the end of the stream", "CALL 'PGM' USING", "PGM", false, {}, {}, {}, ""},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->called_program, c.program);
    EXPECT_EQ(stmt->is_dynamic, c.dynamic);
    EXPECT_EQ(stmt->using_parameters, c.params);
    EXPECT_EQ(stmt->returning_parameter, c.returning);
    EXPECT_EQ(stmt->giving_parameter, c.giving);
    // No row has a handler clause, so the bodies must be absent and not just empty. This matters
    // for 'ON SIZE ERROR' and 'NOT AT END', which begin like handler clauses: the parser has to
    // look past ON or NOT before deciding, and the expected remainder still starts with that word.
    EXPECT_FALSE(stmt->on_exception);
    EXPECT_FALSE(stmt->not_on_exception);
    EXPECT_FALSE(stmt->on_overflow);
    EXPECT_TRUE(stmt->children.empty());
    EXPECT_EQ(fixture.rest(), c.rest);
    // An incomplete clause, such as RETURNING before the period, is accepted without a message;
    // only the target stays absent.
    EXPECT_TRUE(fixture.host.errors.empty());
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
}

// Three lists are drawn from the same items, each with its own rules for literals, OMITTED and
// compound names.
TEST(CallStatementParser, OperandsListTheDataReferences) {
  StatementFixture fixture(
      "CALL 'SUBPGM' USING BY REFERENCE F OF G, CONTENT T (I) ADDRESS OF P OMITTED 'LIT' "
      "RETURNING RC.");
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->statement_type, "CALL");
  // Lists the operands in source order, starting with the program name. Literals keep quotes here,
  // which tells 'LIT' from a data item called LIT, and OMITTED is left out because it names no
  // operand.
  EXPECT_EQ(stmt->operands, (std::vector<std::string>{"'SUBPGM'", "F OF G", "T(I)", "ADDRESS OF P",
                                                      "'LIT'", "RC"}));
  // Breaks each operand into the data names in it: "F OF G" gives F and G, "T(I)" gives T and I,
  // "ADDRESS OF P" gives P. The literals contribute nothing.
  EXPECT_EQ(stmt->data_references, (std::vector<std::string>{"F", "G", "T", "I", "P", "RC"}));
  // Keeps OMITTED, because the position of a parameter matters to the called program. The bare
  // CONTENT before T sets the mode for all items after it, through to the literal.
  EXPECT_EQ(stmt->using_parameters, (std::vector<CallParameter>{{"F OF G", "REFERENCE"},
                                                                {"T(I)", "CONTENT"},
                                                                {"ADDRESS OF P", "CONTENT"},
                                                                {"OMITTED", "CONTENT"},
                                                                {"LIT", "CONTENT"}}));
}

TEST(CallStatementParser, LocationIsTheVerbs) {
  StatementFixture fixture("       MOVE A TO B\n           CALL 'PGM'.");
  // parse() starts at the current token, so the stream has to be moved past the MOVE statement
  // first.
  test_support::advance_to(*fixture.stream, "CALL");
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->location, models::SourceLocation(2, 12));
  EXPECT_EQ(stmt->class_name(), "CallStatement");
}

// The three bodies tell apart an absent body (nullopt) and a present but empty one (an empty
// list).
struct HandlerCase {
  std::string label;
  std::string source;
  Body on_exception;
  Body not_on_exception;
  Body on_overflow;
  // Gathers the statements of all handlers into one flat list, in source order, so a statement
  // appears both in its body and here.
  std::vector<std::string> children;
  std::string rest;
};

TEST(CallStatementParser, HandlerBodies) {
  using V = std::vector<std::string>;
  // An empty body is recorded differently by clause: 'ON OVERFLOW END-CALL' gives an empty list,
  // while 'ON EXCEPTION END-CALL' leaves the body absent. A body also ends at words of an
  // enclosing statement, such as ELSE, WHEN or END-PERFORM, and these must stay in the stream for
  // the parser of that outer statement. In "DISPLAY 'E'. DISPLAY 'NEXT'." the first period closes
  // the DISPLAY and the CALL with it, so the second DISPLAY is left over.
  const std::vector<HandlerCase> cases = {
      {"exception and no-exception handlers with END-CALL",
       "CALL 'PGM' USING A\n"
       "    ON EXCEPTION DISPLAY 'NOT FOUND' CONTINUE\n"
       "    NOT ON EXCEPTION DISPLAY 'OK'\n"
       "END-CALL.",
       V{"DISPLAY", "CONTINUE"}, V{"DISPLAY"}, std::nullopt, V{"DISPLAY", "CONTINUE", "DISPLAY"},
       "."},
      {"ON OVERFLOW with an empty body is an empty list",
       "CALL 'PGM' ON OVERFLOW END-CALL",
       std::nullopt,
       std::nullopt,
       V{},
       {},
       ""},
      {"ON EXCEPTION with an empty body stays absent",
       "CALL 'PGM' ON EXCEPTION END-CALL",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       ""},
      {"ON OVERFLOW body", "CALL WS-PGM ON OVERFLOW DISPLAY 'NO ROOM' END-CALL", std::nullopt,
       std::nullopt, V{"DISPLAY"}, V{"DISPLAY"}, ""},
      {"NOT ON EXCEPTION alone", "CALL 'PGM' NOT ON EXCEPTION DISPLAY 'OK' END-CALL", std::nullopt,
       V{"DISPLAY"}, std::nullopt, V{"DISPLAY"}, ""},
      {"a body ends with the statement a period closes",
       "CALL 'PGM' ON EXCEPTION DISPLAY 'E'. DISPLAY 'NEXT'.", V{"DISPLAY"}, std::nullopt,
       std::nullopt, V{"DISPLAY"}, "DISPLAY NEXT ."},
      {"end-call in lower case ends a body",
       "call 'pgm' on exception display 'e' end-call display 'next'", V{"display"}, std::nullopt,
       std::nullopt, V{"display"}, "display next"},
      {"end of the stream inside a body", "CALL 'PGM' ON EXCEPTION DISPLAY 'E'", V{"DISPLAY"},
       std::nullopt, std::nullopt, V{"DISPLAY"}, ""},
      {"an enclosing IF's ELSE and END-IF end the body and stay in the stream",
       "CALL 'PGM' ON EXCEPTION DISPLAY 'E' ELSE DISPLAY 'F' END-IF", V{"DISPLAY"}, std::nullopt,
       std::nullopt, V{"DISPLAY"}, "ELSE DISPLAY F END-IF"},
      {"an enclosing EVALUATE's WHEN ends the body",
       "CALL 'PGM' ON OVERFLOW DISPLAY 'E' WHEN OTHER CONTINUE", std::nullopt, std::nullopt,
       V{"DISPLAY"}, V{"DISPLAY"}, "WHEN OTHER CONTINUE"},
      {"END-PERFORM ends the body", "CALL 'PGM' ON EXCEPTION DISPLAY 'E' END-PERFORM", V{"DISPLAY"},
       std::nullopt, std::nullopt, V{"DISPLAY"}, "END-PERFORM"},
      {"ON is optional before OVERFLOW",
       "CALL 'SUBPGM' USING P1 OVERFLOW DISPLAY 'NO ROOM' END-CALL", std::nullopt, std::nullopt,
       V{"DISPLAY"}, V{"DISPLAY"}, ""},
      {"ON is optional before EXCEPTION and NOT EXCEPTION",
       "CALL 'SUBPGM' USING P1 EXCEPTION DISPLAY 'E' NOT EXCEPTION DISPLAY 'OK' CONTINUE END-CALL.",
       V{"DISPLAY"}, V{"DISPLAY", "CONTINUE"}, std::nullopt, V{"DISPLAY", "DISPLAY", "CONTINUE"},
       "."},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    // describe_body turns the statements into their verbs as written, so the lower-case row
    // expects "display".
    EXPECT_EQ(describe_body(stmt->on_exception), c.on_exception);
    EXPECT_EQ(describe_body(stmt->not_on_exception), c.not_on_exception);
    EXPECT_EQ(describe_body(stmt->on_overflow), c.on_overflow);
    EXPECT_EQ(describe_all(stmt->children), c.children);
    EXPECT_EQ(fixture.rest(), c.rest);
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
}

// The list of bodies holds just the ones that are present, the exception body before its NOT
// counterpart.
TEST(CallStatementParser, BodiesAreListedInVisitingOrder) {
  StatementFixture fixture(
      "CALL 'PGM' ON EXCEPTION DISPLAY 'E' NOT ON EXCEPTION CONTINUE END-CALL");
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  std::vector<std::string> names;
  for (const auto& body : stmt->bodies())
    names.emplace_back(body.name);
  EXPECT_EQ(names, (std::vector<std::string>{"on_exception", "not_on_exception"}));
  // Compares addresses, not contents: body() must point at the vector stored inside the node's
  // optional, not at a copy.
  EXPECT_EQ(stmt->body("on_exception"), &*stmt->on_exception);
  // A body that was not parsed gives a null pointer, so callers have to check before they
  // dereference.
  EXPECT_EQ(stmt->body("on_overflow"), nullptr);
}

// Checks that the inner END-CALL closes the inner CALL alone, so that the DISPLAY and NOT ON
// EXCEPTION after it still belong to the outer one.
TEST(CallStatementParser, CallNestedInAHandlerIsParsedThroughTheRegistry) {
  StatementFixture fixture(
      "CALL 'OUTER' USING A\n"
      "    ON EXCEPTION\n"
      "        CALL 'INNER' USING B\n"
      "            ON EXCEPTION DISPLAY 'INNER FAILED'\n"
      "        END-CALL\n"
      "        DISPLAY 'OUTER FAILED'\n"
      "    NOT ON EXCEPTION\n"
      "        DISPLAY 'OK'\n"
      "END-CALL.");
  auto outer = fixture.parse<CallStatement>();
  ASSERT_NE(outer, nullptr);
  // A nested CALL is described with its program name, which tells it from the outer statement.
  EXPECT_EQ(describe_body(outer->on_exception), (Body{{"CALL INNER", "DISPLAY"}}));
  EXPECT_EQ(describe_body(outer->not_on_exception), (Body{{"DISPLAY"}}));
  // Counts direct children: the inner CALL and one DISPLAY from each outer handler. The DISPLAY
  // inside the inner handler belongs to the inner node.
  EXPECT_EQ(outer->children.size(), 3u);

  auto inner = std::dynamic_pointer_cast<CallStatement>((*outer->on_exception)[0]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->using_parameters, (std::vector<CallParameter>{{"B", "REFERENCE"}}));
  EXPECT_EQ(describe_body(inner->on_exception), (Body{{"DISPLAY"}}));
  // Eight spaces on the third line put the inner CALL in column 9.
  EXPECT_EQ(inner->location, models::SourceLocation(3, 9));
  // Both END-CALLs are consumed, each by its own CALL, and the final period stays for the caller.
  EXPECT_EQ(fixture.rest(), ".");
}

TEST(CallStatementParser, UnsupportedStatementInAHandlerIsReportedAndSkipped) {
  // xyz stands on line 42; its operands are skipped up to the next statement, which is kept.
  StatementFixture fixture(std::string(41, '\n') +
                           "CALL 'PGM' ON EXCEPTION xyz A B DISPLAY 'KEPT' END-CALL");
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  // A and B go with the skipped verb; DISPLAY starts a new statement, so the skip stops before it.
  EXPECT_EQ(describe_body(stmt->on_exception), (Body{{"DISPLAY"}}));
  EXPECT_EQ(fixture.rest(), "");
  EXPECT_THAT(fixture.host.warnings,
              ::testing::ElementsAre(
                  "Unsupported statement 'XYZ' at line 42 skipped inside a CALL "
                  "exception/overflow handler: no parser is registered for this verb; its "
                  "tokens were discarded up to the next statement boundary"));
}

TEST(CallStatementParser, UnsupportedStatementSkipStopsAtStopWordsAndPeriods) {
  // XYZ's skip has to stop at NOT, or the second handler would be swallowed with the operand A;
  // ABC's skip has to stop at the period after B.
  StatementFixture fixture("CALL 'PGM' ON EXCEPTION XYZ A NOT ON EXCEPTION ABC B. DISPLAY 'NEXT'.");
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  // A handler whose statements were all skipped looks the same as one that was never written; the
  // warnings are the trace it leaves.
  EXPECT_FALSE(stmt->on_exception);
  EXPECT_FALSE(stmt->not_on_exception);
  // The period after B is not consumed by the skip and ends the body; the clause loop
  // consumes it as the statement's end.
  EXPECT_EQ(fixture.rest(), "DISPLAY NEXT .");
  EXPECT_EQ(fixture.host.warnings.size(), 2u);
  // Warnings are kept in source order, so the second one belongs to ABC.
  EXPECT_THAT(fixture.host.warnings[1], HasSubstr("'ABC' at line 1 skipped"));
}

// Builds tokens by hand, which allows a missing or zero location and an empty verb. Without the
// third argument the token has no location at all.
lexer::Token make_token(lexer::TokenType type, const char* value,
                        std::optional<models::SourceLocation> location = std::nullopt) {
  return {type, value, std::nullopt, location};
}

TEST(CallStatementParser, WarningWithoutLocationOrVerb) {
  using lexer::TokenType;
  // Wraps the verb in the tokens of CALL 'PGM' ON EXCEPTION ... X END-CALL, so the three blocks
  // below differ in the verb alone. X is the operand that has to be skipped with it.
  const auto handler_with = [](lexer::Token verb) {
    return std::vector<lexer::Token>{
        make_token(TokenType::CALL, "CALL", models::SourceLocation(1, 1)),
        make_token(TokenType::STRING_LITERAL, "PGM"),
        make_token(TokenType::ON, "ON"),
        make_token(TokenType::IDENTIFIER, "EXCEPTION"),
        std::move(verb),
        make_token(TokenType::IDENTIFIER, "X"),
        make_token(TokenType::IDENTIFIER, "END-CALL")};
  };
  {
    SCOPED_TRACE("no location");
    StatementFixture fixture(handler_with(make_token(TokenType::IDENTIFIER, "Xyz")));
    ASSERT_NE(fixture.parse<CallStatement>(), nullptr);
    // Matching from the start of the text shows that "skipped" follows the verb directly, with no
    // " at line" part between them. The verb is raised to upper case here too.
    EXPECT_THAT(fixture.host.warnings,
                ::testing::ElementsAre(::testing::StartsWith(
                    "Unsupported statement 'XYZ' skipped inside a CALL exception/overflow")));
    EXPECT_EQ(fixture.rest(), "");
  }
  {
    SCOPED_TRACE("line 0");
    StatementFixture fixture(
        handler_with(make_token(TokenType::IDENTIFIER, "XYZ", models::SourceLocation(0, 0))));
    ASSERT_NE(fixture.parse<CallStatement>(), nullptr);
    EXPECT_THAT(fixture.host.warnings,
                ::testing::ElementsAre(::testing::StartsWith("Unsupported statement 'XYZ' skip")));
  }
  {
    SCOPED_TRACE("empty verb: skipped without a warning");
    StatementFixture fixture(handler_with(make_token(TokenType::IDENTIFIER, "")));
    ASSERT_NE(fixture.parse<CallStatement>(), nullptr);
    EXPECT_TRUE(fixture.host.warnings.empty());
    // Although no warning is given, the tokens are still worked through: X is skipped and END-CALL
    // closes the statement, so nothing is left.
    EXPECT_EQ(fixture.rest(), "");
  }
}

TEST(CallStatementParser, HandlerWithoutWarningSinkOrRegistry) {
  {
    SCOPED_TRACE("host without add_warning");
    StatementFixture fixture("CALL 'PGM' ON EXCEPTION XYZ A DISPLAY 'E' END-CALL.");
    // Must be set before the parse. The skip of XYZ and A may not depend on whether a warning can
    // be delivered, so DISPLAY is still expected in the body.
    fixture.host.accepts_warnings = false;
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(describe_body(stmt->on_exception), (Body{{"DISPLAY"}}));
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
  {
    SCOPED_TRACE("stream without a registry: every handler statement is skipped");
    StatementFixture fixture("CALL 'PGM' ON EXCEPTION DISPLAY 'E' CONTINUE END-CALL.",
                             {.attach_registry = false});
    // Without a registry on the stream, the CALL parser is created here and called directly; its
    // result comes back as a base pointer and has to be cast.
    CallStatementParser parser;
    auto stmt = std::dynamic_pointer_cast<CallStatement>(parser.parse(*fixture.stream));
    ASSERT_NE(stmt, nullptr);
    EXPECT_FALSE(stmt->on_exception);
    // One warning each for DISPLAY and CONTINUE. The first skip takes 'E' along and stops at
    // CONTINUE, which begins a statement even though no parser is there to read it.
    EXPECT_EQ(fixture.host.warnings.size(), 2u);
    EXPECT_EQ(fixture.rest(), ".");
  }
}

// Consumes its verb and raises.
class FailingParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& ts) const override {
    // BOOM is no keyword of the lexer, so it arrives as an identifier and has to be recognised by
    // its text.
    return parsers::statements::_utils::matches_keyword(ts, lexer::TokenType::IDENTIFIER, "BOOM");
  }
  std::string_view class_name() const override { return "FailingParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& ts) override {
    // Consuming before the throw moves the stream past BOOM, which makes X the token that the
    // caller's recovery skips.
    ts.consume();
    throw core::exceptions::ParseError("broken statement");
  }
};

TEST(CallStatementParser, ParseErrorInAHandlerSkipsOneToken) {
  StatementFixture fixture("CALL 'PGM' ON EXCEPTION BOOM X DISPLAY 'E' END-CALL.");
  // Registered before the parse, so that BOOM finds a parser and takes the error path.
  // Unregistered, it would be skipped as an unsupported verb, with a warning.
  fixture.registry->register_parser(std::make_shared<FailingParser>());
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  // BOOM is consumed by its parser, X by the recovery; DISPLAY is parsed.
  EXPECT_EQ(describe_body(stmt->on_exception), (Body{{"DISPLAY"}}));
  EXPECT_TRUE(fixture.host.warnings.empty());
  EXPECT_EQ(fixture.rest(), ".");
}

// A bad program name still yields a node, so the statement is not lost from the program; its
// called_program is absent and the reason goes to the host's errors.
TEST(CallStatementParser, ProgramNameErrors) {
  struct ErrorCase {
    std::string label;
    std::string source;
    std::string message;
    // Points at the offending token, as in 'CALL 123', where 123 stands in column 6. When nothing
    // follows the verb, it points at CALL itself, in column 3 of the first row.
    models::SourceLocation location;
    // The offending token is consumed and parsing stops there: after 'CALL 123 USING A.' the USING
    // phrase is left unread in the stream.
    std::string rest;
  };
  const std::vector<ErrorCase> cases = {
      {"CALL at the end of the stream", "  CALL",
       "CALL statement requires a program name (literal or variable)", models::SourceLocation(1, 3),
       ""},
      {"CALL followed by a period", "CALL .",
       "Expected program name (literal or identifier), found PERIOD", models::SourceLocation(1, 6),
       ""},
      {"numeric literal as program name", "CALL 123 USING A.",
       "Expected program name (literal or identifier), found NUMERIC_LITERAL",
       models::SourceLocation(1, 6), "USING A ."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_FALSE(stmt->called_program);
    // Fatal, because the next lines read the first error.
    ASSERT_EQ(fixture.host.errors.size(), 1u);
    EXPECT_EQ(fixture.host.errors[0].message, c.message);
    EXPECT_EQ(fixture.host.errors[0].location, c.location);
    EXPECT_EQ(fixture.rest(), c.rest);
  }
}

TEST(CallStatementParser, RaisingContextKeepsTheNodeAndTheBadToken) {
  StatementFixture fixture("CALL . DISPLAY 'X'.");
  // Must be set before the parse. In this mode reporting the error interrupts the parser, which
  // still has to hand back the node it had begun.
  fixture.host.mode = core::ErrorMode::fail_fast;
  auto stmt = fixture.parse<CallStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(fixture.host.errors.size(), 1u);
  // The period is still in the stream, because the interruption comes before the step that
  // consumes the bad token; the default mode in the table above removes it.
  EXPECT_EQ(fixture.rest(), ". DISPLAY X .");
}

TEST(CallStatementParser, StreamWithoutContextParsesAndReportsNothing) {
  {
    // Only the context is missing here. The registry is still attached, so the handler's DISPLAY
    // is parsed as usual.
    StatementFixture fixture("CALL 'PGM' USING A ON EXCEPTION DISPLAY 'E' END-CALL.",
                             {.attach_context = false});
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->called_program, "PGM");
    EXPECT_EQ(stmt->using_parameters.size(), 1u);
    EXPECT_EQ(describe_body(stmt->on_exception), (Body{{"DISPLAY"}}));
    EXPECT_EQ(fixture.rest(), ".");
  }
  {
    StatementFixture fixture("CALL . MOVE", {.attach_context = false});
    auto stmt = fixture.parse<CallStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_TRUE(fixture.host.errors.empty());
    // With no context there is nothing to interrupt the parser, so the bad period is consumed as
    // in the default mode and MOVE comes next.
    EXPECT_EQ(fixture.rest(), "MOVE");
  }
}

TEST(CallStatementParser, DeeplyNestedHandlersDoNotExhaustTheStack) {
  // Has to be larger than the parser's nesting limit, or no error is raised and the test checks
  // nothing.
  constexpr int kDepth = 5000;
  std::string source;
  for (int i = 0; i < kDepth; ++i)
    source += "CALL 'P' ON EXCEPTION\n";
  source += "DISPLAY 'DEEP'\n";
  // One END-CALL per CALL keeps the source balanced, so the nesting depth is the only thing wrong
  // with it.
  for (int i = 0; i < kDepth; ++i)
    source += "END-CALL\n";
  StatementFixture fixture(source);
  auto top = fixture.parse<CallStatement>();
  ASSERT_NE(top, nullptr);
  // Fatal, since the next line reads the first error, which has to be the one about the limit.
  ASSERT_FALSE(fixture.host.errors.empty());
  EXPECT_THAT(fixture.host.errors[0].message, HasSubstr("nested more than"));
  // Every CALL is still in the tree; the ones past the limit are siblings, not nested.
  EXPECT_EQ(top->find_all_by_type("CallStatement").size() + 1, static_cast<size_t>(kDepth));
}
}  // namespace
}  // namespace ostrevan
