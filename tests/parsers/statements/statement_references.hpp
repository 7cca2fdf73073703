#pragma once

// What the statement tables check besides a verb's own members: the statement type, the
// operands and the data names every analyzer reads alike.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/models/statement_base.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan::test_support {

struct ReferenceCase {
  const char* source;
  std::string statement_type;
  std::vector<std::string> operands;
  std::vector<std::string> data_references;
};

inline void PrintTo(const ReferenceCase& c, std::ostream* out) {
  *out << c.source;
}

// Parses the case's statement with the parser the registry offers and compares the three lists.
inline void expect_references(const ReferenceCase& c, StatementFixtureOptions options) {
  StatementFixture f(c.source, std::move(options));
  auto stmt = f.parse<models::Statement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->statement_type, c.statement_type);
  EXPECT_EQ(stmt->operands, c.operands);
  EXPECT_EQ(stmt->data_references, c.data_references);
}

}  // namespace ostrevan::test_support
