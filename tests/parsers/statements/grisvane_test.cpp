/*
 * Checks how ALLOCATE and FREE are recognised and parsed, using hand-made tokens for the match and
 * source text for the rest. The rows for parsing name the expected node fields and the tokens that
 * must remain in the stream, so a row fails when the parser reads too much or too little. The two
 * verbs treat a missing operand differently: ALLOCATE leaves its period in the stream, FREE
 * consumes it. The last test relies on that difference.
 */
#include "ostrevan/parsers/statements/grisvane.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/models/statements.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::AllocateStatement;
using models::FreeStatement;
using parsers::statements::AllocateStatementParser;
using parsers::statements::FreeStatementParser;
using test_support::StatementFixture;

constexpr const char* kAllocateError =
    "ALLOCATE statement requires a size expression or a BASED data item";
constexpr const char* kFreeError = "FREE statement requires at least one pointer identifier";

TEST(AllocateAndFreeStatementParsers, MatchOnlyTheBareVerb) {
  using lexer::TokenType;
  struct MatchCase {
    std::string label;
    std::vector<lexer::Token> tokens;
    bool allocate;
    bool free;
  };
  // Building the tokens by hand allows odd ones, such as an identifier with an empty value. The
  // type counts as well as the text: ALLOCATE as a string literal is refused.
  const std::vector<MatchCase> cases = {
      {"allocate in lower case", {{TokenType::IDENTIFIER, "allocate", {}, {}}}, true, false},
      {"Free in mixed case", {{TokenType::IDENTIFIER, "Free", {}, {}}}, false, true},
      {"a literal that spells the verb",
       {{TokenType::STRING_LITERAL, "ALLOCATE", {}, {}}},
       false,
       false},
      {"an identifier with an empty value", {{TokenType::IDENTIFIER, "", {}, {}}}, false, false},
      {"the end of the stream", {}, false, false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    core::TokenStream stream(c.tokens);
    EXPECT_EQ(AllocateStatementParser().matches(stream), c.allocate);
    EXPECT_EQ(FreeStatementParser().matches(stream), c.free);
    // Matching must only look. If it moved the cursor, a parse that follows would start past its
    // own verb.
    EXPECT_EQ(stream.position(), 0u);
  }
}

// size and data_item are alternatives. CHARACTERS after the operand makes it a size; without that
// word it is a data item, so ALLOCATE 100. gives data_item 100. rest is the remaining token values
// with blanks between them, literals without their quotes.
struct AllocateCase {
  std::string label;
  std::string source;
  std::optional<std::string> size;
  std::optional<std::string> data_item;
  bool initialized;
  std::optional<std::string> returning;
  bool error;
  std::string rest;
};

TEST(AllocateStatementParser, StatementForms) {
  const std::vector<AllocateCase> cases = {
      {"size CHARACTERS RETURNING pointer",
       "ALLOCATE WS-SIZE CHARACTERS RETURNING WS-PTR.",
       "WS-SIZE",
       {},
       false,
       "WS-PTR",
       false,
       ""},
      {"a numeric size", "ALLOCATE 100 CHARACTERS.", "100", {}, false, {}, false, ""},
      {"BASED item INITIALIZED RETURNING pointer",
       "ALLOCATE BASED-REC INITIALIZED RETURNING WS-PTR.",
       {},
       "BASED-REC",
       true,
       "WS-PTR",
       false,
       ""},
      {"clause words in lower case",
       "allocate based-rec initialized returning ws-ptr.",
       {},
       "based-rec",
       true,
       "ws-ptr",
       false,
       ""},
      {"a number without CHARACTERS is a data item",
       "ALLOCATE 100.",
       {},
       "100",
       false,
       {},
       false,
       ""},
      {"no operand: the period stays", "ALLOCATE.", {}, {}, false, {}, true, "."},
      {"a literal operand is refused and left",
       "ALLOCATE 'X' RETURNING P.",
       {},
       {},
       false,
       {},
       true,
       "X RETURNING P ."},
      {"ALLOCATE at the end of the stream", "ALLOCATE", {}, {}, false, {}, true, ""},
      {"RETURNING without a target",
       "ALLOCATE WS-AREA RETURNING.",
       {},
       "WS-AREA",
       false,
       {},
       false,
       ""},
      {"clauses out of order stay in the stream",
       "ALLOCATE BASED-REC RETURNING WS-PTR INITIALIZED.",
       {},
       "BASED-REC",
       false,
       "WS-PTR",
       false,
       "INITIALIZED ."},
  };
  for (const AllocateCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Two blanks put the verb in column 3, so a location fixed at the start of the line would not
    // pass.
    StatementFixture fixture("  " + c.source);
    auto stmt = fixture.parse<AllocateStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->location, models::SourceLocation(1, 3));
    EXPECT_EQ(stmt->size_expr, c.size);
    EXPECT_EQ(stmt->data_item, c.data_item);
    EXPECT_EQ(stmt->initialized, c.initialized);
    EXPECT_EQ(stmt->returning_target, c.returning);
    EXPECT_EQ(fixture.rest(), c.rest);
    if (c.error) {
      // One error is expected even when more clauses follow the refused literal. Its location is
      // that of the verb, not of the operand.
      ASSERT_EQ(fixture.host.errors.size(), 1u);
      EXPECT_EQ(fixture.host.errors[0].message, kAllocateError);
      EXPECT_EQ(fixture.host.errors[0].location, models::SourceLocation(1, 3));
    } else {
      EXPECT_TRUE(fixture.host.errors.empty());
    }
  }
}

// Has no error flag, because an empty pointers list is what makes the test expect the error.
struct FreeCase {
  std::string label;
  std::string source;
  std::vector<std::string> pointers;
  std::string rest;
};

TEST(FreeStatementParser, StatementForms) {
  const std::vector<FreeCase> cases = {
      {"pointers with and without commas",
       "FREE PTR-1 PTR-2, PTR-3.",
       {"PTR-1", "PTR-2", "PTR-3"},
       ""},
      {"a leading comma is skipped", "FREE , PTR-1.", {"PTR-1"}, ""},
      {"no pointer: the period is still consumed", "FREE.", {}, ""},
      {"the next statement ends the list", "FREE PTR-1 DISPLAY 'X'.", {"PTR-1"}, "DISPLAY X ."},
      {"a literal ends the list", "FREE PTR-1 'LIT'.", {"PTR-1"}, "LIT ."},
      {"FREE at the end of the stream", "FREE", {}, ""},
  };
  for (const FreeCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<FreeStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->pointer_names, c.pointers);
    EXPECT_EQ(fixture.rest(), c.rest);
    if (c.pointers.empty()) {
      ASSERT_EQ(fixture.host.errors.size(), 1u);
      EXPECT_EQ(fixture.host.errors[0].message, kFreeError);
      EXPECT_EQ(fixture.host.errors[0].location, models::SourceLocation(1, 1));
    } else {
      EXPECT_TRUE(fixture.host.errors.empty());
    }
  }
}

TEST(AllocateAndFreeStatementParsers, ErrorsWithoutContextAreDropped) {
  // Without a context the parsers have nowhere to report, yet both still return a node. FREE takes
  // its period, which puts ALLOCATE at the cursor; ALLOCATE then leaves its own, and that single
  // period is the rest.
  StatementFixture fixture("FREE. ALLOCATE.", {.attach_context = false});
  EXPECT_NE(fixture.parse<FreeStatement>(), nullptr);
  EXPECT_NE(fixture.parse<AllocateStatement>(), nullptr);
  EXPECT_TRUE(fixture.host.errors.empty());
  EXPECT_EQ(fixture.rest(), ".");
}

}  // namespace
}  // namespace ostrevan
