/*
 * Feeds ACCEPT statements as source text to the parser and compares each field of the resulting
 * node, then the token left at the cursor, with an expected set. A row names only the fields that
 * differ from the defaults, yet the shared test body checks them all, so an unnamed field is
 * asserted to be absent or false. Three tables cover the FROM phrase, the screen options and the
 * words that end the statement. Single tests cover references, digits outside ASCII, a factory
 * that returns the wrong node class, and the verb match.
 */
#include "ostrevan/parsers/statements/feswick.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/models/statements.hpp"
#include "parsers/statements/statement_references.hpp"
#include "support/statement_fixture.hpp"

namespace {

using ostrevan::models::IOAcceptStatement;
using ostrevan::test_support::data_statements;
using ostrevan::test_support::StatementFixture;
using Text = std::optional<std::string>;
using Number = std::optional<std::int64_t>;

// The default member values let the rows use designated initialisers. Those must follow the
// declaration order, so moving a member breaks the rows that name it out of turn.
struct Expected {
  Text target = std::nullopt;
  // Text of the source with its words joined by one space, such as "DATE YYYYMMDD".
  Text from = std::nullopt;
  // The literal after ENVIRONMENT, without its quotes; the from text then stays the bare word
  // ENVIRONMENT.
  Text environment = std::nullopt;
  Number line = std::nullopt;
  Number column = std::nullopt;
  bool secure = false;
  bool no_echo = false;
  bool auto_skip = false;
  bool upper = false;
  // Stays empty when the number does not fit in 64 bits, although the digits are consumed.
  Number timeout = std::nullopt;
  // The token left at the cursor.
  std::string next = "<end>";
};

struct AcceptCase {
  const char* source;
  Expected expected;
};

void PrintTo(const AcceptCase& c, std::ostream* out) {
  *out << c.source;
}

class AcceptForms : public ::testing::TestWithParam<AcceptCase> {};

// Errors are checked as well as warnings, so even "ACCEPT." and the oversized numbers must pass
// silently.
TEST_P(AcceptForms, FillsTheNode) {
  const AcceptCase& c = GetParam();
  const Expected& e = c.expected;
  StatementFixture f(c.source, data_statements());
  auto stmt = f.parse<IOAcceptStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->target, e.target);
  EXPECT_EQ(stmt->from_source, e.from);
  EXPECT_EQ(stmt->environment_name, e.environment);
  EXPECT_EQ(stmt->position_line, e.line);
  EXPECT_EQ(stmt->position_column, e.column);
  EXPECT_EQ(stmt->secure, e.secure);
  EXPECT_EQ(stmt->no_echo, e.no_echo);
  EXPECT_EQ(stmt->auto_skip, e.auto_skip);
  EXPECT_EQ(stmt->upper, e.upper);
  EXPECT_EQ(stmt->timeout, e.timeout);
  EXPECT_EQ(f.next_value(), e.next);
  EXPECT_TRUE(f.host.warnings.empty());
  EXPECT_TRUE(f.host.errors.empty());
}

// FROM without a source records nothing, and ENVIRONMENT without a literal leaves only the from
// text. WITH is what separates options from the source: "console upper" is one source and sets no
// flag, while "CONSOLE WITH UPPER" sets upper.
INSTANTIATE_TEST_SUITE_P(
    FromPhrase, AcceptForms,
    ::testing::Values(
        AcceptCase{"ACCEPT WS-DATE FROM DATE YYYYMMDD.",
                   {.target = "WS-DATE", .from = "DATE YYYYMMDD"}},
        AcceptCase{"ACCEPT WS-DATE FROM DATE.", {.target = "WS-DATE", .from = "DATE"}},
        AcceptCase{"ACCEPT WS-DAY FROM DAY YYYYDDD.", {.target = "WS-DAY", .from = "DAY YYYYDDD"}},
        AcceptCase{"ACCEPT WS-TIME FROM TIME.", {.target = "WS-TIME", .from = "TIME"}},
        AcceptCase{"ACCEPT WS-DOW FROM DAY-OF-WEEK.", {.target = "WS-DOW", .from = "DAY-OF-WEEK"}},
        // Mnemonic names and devices.
        AcceptCase{"ACCEPT PARM-VALUE FROM SYSIN.", {.target = "PARM-VALUE", .from = "SYSIN"}},
        AcceptCase{"ACCEPT WS-IN FROM CONSOLE.", {.target = "WS-IN", .from = "CONSOLE"}},
        AcceptCase{"ACCEPT WS-HOME FROM ENVIRONMENT 'HOME'.",
                   {.target = "WS-HOME", .from = "ENVIRONMENT", .environment = "HOME"}},
        AcceptCase{"ACCEPT WS-HOME FROM ENVIRONMENT \"PATH\".",
                   {.target = "WS-HOME", .from = "ENVIRONMENT", .environment = "PATH"}},
        AcceptCase{"ACCEPT WS-X FROM ENVIRONMENT.", {.target = "WS-X", .from = "ENVIRONMENT"}},
        AcceptCase{"ACCEPT WS-X FROM.", {.target = "WS-X"}},
        // Every IDENTIFIER after the source joins it, option words included, until WITH.
        AcceptCase{"accept ws-x from console upper.", {.target = "ws-x", .from = "console upper"}},
        AcceptCase{"ACCEPT WS-X FROM CONSOLE WITH UPPER.",
                   {.target = "WS-X", .from = "CONSOLE", .upper = true}},
        AcceptCase{"ACCEPT.", {}},
        // The target is one operand with its qualifiers and subscripts.
        AcceptCase{"ACCEPT X OF G FROM DATE.", {.target = "X OF G", .from = "DATE"}},
        AcceptCase{"ACCEPT T (2).", {.target = "T(2)"}},
        AcceptCase{"ACCEPT T IN G (I, J) FROM CONSOLE.",
                   {.target = "T IN G(I, J)", .from = "CONSOLE"}},
        // The target step takes FROM itself when it comes first.
        AcceptCase{"ACCEPT FROM DATE.", {.target = "FROM", .next = "DATE"}}));

// AT and TIMEOUT are consumed even when no number follows, and the next word is then judged by
// itself: SECURE after TIMEOUT still sets its flag, whereas LINE and WS-T are no options and stay
// at the cursor. Flags may come in any order, repeat, and appear with or without WITH.
INSTANTIATE_TEST_SUITE_P(
    ScreenPhrases, AcceptForms,
    ::testing::Values(
        AcceptCase{"ACCEPT WS-X AT 0510.", {.target = "WS-X", .line = 5, .column = 10}},
        AcceptCase{"ACCEPT WS-X AT 5.", {.target = "WS-X", .line = 0, .column = 5}},
        AcceptCase{"ACCEPT WS-X AT 010203.", {.target = "WS-X", .line = 102, .column = 3}},
        AcceptCase{"ACCEPT WS-X AT LINE 5 COLUMN 10.", {.target = "WS-X", .next = "LINE"}},
        // A number too large for the position or the count is consumed and records nothing.
        AcceptCase{"ACCEPT WS-X AT 99999999999999999999.", {.target = "WS-X"}},
        AcceptCase{"ACCEPT WS-X TIMEOUT 30.", {.target = "WS-X", .timeout = 30}},
        AcceptCase{"ACCEPT WS-X TIMEOUT 123456789012345678901234567890.", {.target = "WS-X"}},
        AcceptCase{"ACCEPT WS-X TIMEOUT WS-T.", {.target = "WS-X", .next = "WS-T"}},
        AcceptCase{"ACCEPT WS-X TIMEOUT SECURE.", {.target = "WS-X", .secure = true}},
        AcceptCase{"ACCEPT WS-X WITH NO-ECHO.", {.target = "WS-X", .no_echo = true}},
        AcceptCase{"ACCEPT WS-X SECURE WITH AUTO-SKIP.",
                   {.target = "WS-X", .secure = true, .auto_skip = true}},
        AcceptCase{"ACCEPT WS-X upper Secure upper.",
                   {.target = "WS-X", .secure = true, .upper = true}},
        AcceptCase{"ACCEPT WS-X WITH.", {.target = "WS-X"}},
        // A quoted option word is no option word.
        AcceptCase{"ACCEPT WS-X 'SECURE'.", {.target = "WS-X", .next = "SECURE"}}));

// The FROM rows matter most here, since the source collects following words: ELSE, END-IF and
// END-READ must not be joined to it.
INSTANTIATE_TEST_SUITE_P(
    StatementEnd, AcceptForms,
    ::testing::Values(AcceptCase{"ACCEPT WS-X DISPLAY WS-X", {.target = "WS-X", .next = "DISPLAY"}},
                      AcceptCase{"ACCEPT WS-X FROM DATE ELSE MOVE 1 TO WS-Y",
                                 {.target = "WS-X", .from = "DATE", .next = "ELSE"}},
                      AcceptCase{"ACCEPT WS-X FROM DATE END-IF",
                                 {.target = "WS-X", .from = "DATE", .next = "END-IF"}},
                      AcceptCase{"ACCEPT WS-X FROM TIME END-READ",
                                 {.target = "WS-X", .from = "TIME", .next = "END-READ"}}));

// DATE YYYYMMDD appears in neither list, because the FROM source is no data reference.
TEST(AcceptParser, TheTargetIsTheOneOperand) {
  ostrevan::test_support::expect_references(
      {"ACCEPT X OF G (I) FROM DATE YYYYMMDD.", "ACCEPT", {"X OF G(I)"}, {"X", "G", "I"}},
      data_statements());
}

// Only ASCII digits make a position: the lexer's token for other digits stays in the stream.
TEST(AcceptParser, NonAsciiDigitsAreNoPosition) {
  StatementFixture f("ACCEPT WS-X AT \xD9\xA5\xD9\xA1\xD9\xA0.", data_statements());
  auto stmt = f.parse<IOAcceptStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_FALSE(stmt->position_line);
  EXPECT_FALSE(stmt->position_column);
  // Checks only that something is left, without fixing how the lexer splits or names these
  // characters.
  EXPECT_NE(f.next_value(), "<end>");
}

// Ignores the requested class and always returns a MoveStatement, which forces the parser to
// notice that the node is not the type it asked for.
class OtherClassFactory : public ostrevan::core::ASTFactory {
 public:
  ostrevan::models::NodePtr create(
      const ostrevan::core::NodeClass&,
      std::optional<ostrevan::models::SourceLocation> location) override {
    return std::make_shared<ostrevan::models::MoveStatement>(location);
  }
};

TEST(AcceptParser, BuildsTheNodeItselfWhenTheFactoryGivesAnotherClass) {
  // Has to be a named object declared before the parse; a temporary would be destroyed at the
  // semicolon, before any node is built.
  ostrevan::core::ScopedFactory factory(std::make_shared<OtherClassFactory>());
  StatementFixture f("  ACCEPT WS-X FROM TIME.", data_statements());
  auto stmt = f.parse<IOAcceptStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->location, ostrevan::models::SourceLocation(1, 3));
  EXPECT_EQ(stmt->target, "WS-X");
  EXPECT_EQ(stmt->from_source, "TIME");
}

TEST(AcceptParser, MatchesOnlyTheAcceptVerb) {
  ostrevan::parsers::statements::AcceptStatementParser parser;
  EXPECT_TRUE(parser.matches(*StatementFixture("accept x.", data_statements()).stream));
  EXPECT_FALSE(parser.matches(*StatementFixture("DISPLAY X.", data_statements()).stream));
}

}  // namespace
