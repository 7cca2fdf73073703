/*
 * Checks how an UNLOCK statement is read into its file name and record scope, and what the parser
 * leaves on the stream. Table rows run through a fixture that lexes the source, parses one
 * statement and shows the tokens left over. A separate test swaps in a node factory that returns
 * the wrong class, and expects the parser to deliver a full IOUnlockStatement all the same.
 */
#include "ostrevan/parsers/statements/kelmorin.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/models/statements.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::IOUnlockStatement;
using test_support::StatementFixture;

struct UnlockCase {
  std::string label;
  std::string source;
  // An empty optional means the source named no file, which is not the same as an empty name.
  std::optional<std::string> file;
  std::optional<std::string> scope;
  // Values of the unread tokens joined by blanks, a literal without its quotes: DISPLAY 'X'. gives
  // "DISPLAY X .".
  std::string rest;
};

TEST(UnlockStatementParser, StatementForms) {
  const std::vector<UnlockCase> cases = {
      {"file name", "UNLOCK CUSTOMER-FILE.", "CUSTOMER-FILE", {}, ""},
      {"RECORDS gives the scope RECORD", "UNLOCK CUSTOMER-FILE RECORDS.", "CUSTOMER-FILE", "RECORD",
       ""},
      {"lower case: the file as written", "unlock customer-file record.", "customer-file", "RECORD",
       ""},
      {"no file name", "UNLOCK.", {}, {}, ""},
      {"the word after the verb is the file name", "UNLOCK RECORD.", "RECORD", {}, ""},
      {"the next statement is left intact", "UNLOCK DISPLAY 'X'.", {}, {}, "DISPLAY X ."},
      {"a second name stays, with the period", "UNLOCK FILE-A FILE-B.", "FILE-A", {}, "FILE-B ."},
      {"the stream ends after the file", "UNLOCK FILE-A", "FILE-A", {}, ""},
  };
  for (const UnlockCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<IOUnlockStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->file_name, c.file);
    EXPECT_EQ(stmt->record_scope, c.scope);
    EXPECT_EQ(fixture.rest(), c.rest);
    EXPECT_TRUE(fixture.host.errors.empty());
  }
}

// Hands out plain statements whatever class is asked for.
class PlainStatementFactory : public core::ASTFactory {
 public:
  models::NodePtr create(const core::NodeClass&,
                         std::optional<models::SourceLocation> location) override {
    return std::make_shared<models::Statement>(location);
  }
};

TEST(UnlockStatementParser, FactoryOfAnotherClassIsReplaced) {
  // Must be in place before the parse, since the node is requested during it.
  core::ScopedFactory factory(std::make_shared<PlainStatementFactory>());
  StatementFixture fixture("  UNLOCK MASTER RECORD.");
  auto stmt = fixture.parse<IOUnlockStatement>();
  ASSERT_NE(stmt, nullptr);
  // Two leading blanks put the verb at column 3, so the replacement node must still carry the
  // verb's location.
  EXPECT_EQ(stmt->location, models::SourceLocation(1, 3));
  EXPECT_EQ(stmt->file_name, "MASTER");
  EXPECT_EQ(stmt->record_scope, "RECORD");
}

}  // namespace
}  // namespace ostrevan
