/*
 * Covers the lookup of statement parsers and the choice of the factory that makes a registry. A
 * registry is filled in order and asked for the parser that fits the stream's current token;
 * make_registry uses the factory installed by the innermost live ScopedRegistryFactory and
 * otherwise the default passed to it. The installed factory is shared state, so the factory tests
 * first cover it with an empty one.
 */
#include "ostrevan/core/registry.hpp"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ostrevan/core/exceptions.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::core {
namespace {

using lexer::TokenType;
using test_support::SimpleStatementParser;

// Registers in the order of the list, which is the order the lookup goes by.
std::shared_ptr<StatementParserRegistry> registry_of(
    std::initializer_list<std::shared_ptr<IStatementParser>> parsers) {
  auto registry = std::make_shared<StatementParserRegistry>();
  for (const auto& parser : parsers)
    registry->register_parser(parser);
  return registry;
}

TEST(StatementParserRegistryTest, OffersTheFirstMatchingParserInRegistrationOrder) {
  auto by_type = std::make_shared<SimpleStatementParser>(TokenType::MOVE, "MOVE");
  auto by_word = std::make_shared<SimpleStatementParser>(TokenType::IDENTIFIER, "MOVE");
  auto free = std::make_shared<SimpleStatementParser>(TokenType::IDENTIFIER, "FREE");
  auto registry = registry_of({free, by_type, by_word});
  EXPECT_EQ(registry->parsers().size(), 3u);
  EXPECT_EQ(registry->parsers().front(), free);

  auto stream = test_support::lex_stream("MOVE A TO B. FREE P. DISPLAY A.", SourceFormat::free);
  EXPECT_EQ(registry->find_parser(*stream), by_type.get());
  // Looking for a parser must not consume tokens, since the parser found still has to read the
  // statement from its start.
  EXPECT_EQ(stream->position(), 0u);

  ASSERT_TRUE(test_support::advance_to(*stream, "FREE"));
  EXPECT_EQ(registry->find_parser(*stream), free.get());
  ASSERT_TRUE(test_support::advance_to(*stream, "DISPLAY"));
  EXPECT_EQ(registry->find_parser(*stream), nullptr);
  // DISPLAY, A and the period are consumed, which leaves the stream at its end.
  stream->consume();
  stream->consume();
  stream->consume();
  EXPECT_EQ(registry->find_parser(*stream), nullptr);  // at the end
}

TEST(StatementParserRegistryTest, RefusesANullParser) {
  StatementParserRegistry registry;
  EXPECT_THROW(registry.register_parser(nullptr), exceptions::ValueError);
  EXPECT_TRUE(registry.parsers().empty());
}

TEST(RegistryFactoryTest, UsesTheInstalledFactoryWhileItsScopeLasts) {
  ScopedRegistryFactory none({});  // whatever the libraries installed when loaded
  auto default_registry = std::make_shared<StatementParserRegistry>();
  auto test_registry = std::make_shared<StatementParserRegistry>();
  int default_calls = 0;
  const RegistryFactory default_factory = [&] {
    ++default_calls;
    return default_registry;
  };

  EXPECT_EQ(make_registry(default_factory), default_registry);
  {
    ScopedRegistryFactory scope([&] { return test_registry; });
    EXPECT_EQ(make_registry(default_factory), test_registry);
    {
      // Scopes nest: the inner factory hides the outer one, and leaving the block brings the outer
      // one back.
      ScopedRegistryFactory inner([] { return std::make_shared<StatementParserRegistry>(); });
      EXPECT_NE(make_registry(default_factory), test_registry);
    }
    EXPECT_EQ(make_registry(default_factory), test_registry);
  }
  EXPECT_EQ(make_registry(default_factory), default_registry);
  // The default ran before the first scope and after it, and not while another factory was
  // installed.
  EXPECT_EQ(default_calls, 2);
}

TEST(RegistryFactoryTest, FailuresReachTheCaller) {
  ScopedRegistryFactory none({});
  // Neither an installed factory nor a default: there is nothing to call.
  EXPECT_THROW(make_registry({}), exceptions::ValueError);
  EXPECT_THROW(make_registry([] { return std::shared_ptr<StatementParserRegistry>(); }),
               exceptions::ValueError);
  // An exception from the factory itself passes through with its own type, not turned into a
  // ValueError.
  EXPECT_THROW(make_registry([]() -> std::shared_ptr<StatementParserRegistry> {
                 throw std::runtime_error("factory failed");
               }),
               std::runtime_error);
}

}  // namespace
}  // namespace ostrevan::core
