/*
 * Exercises the pieces a parser is handed: a cursor over tokens, a context that records errors and
 * knows data names, a host that receives messages, and a factory that makes AST nodes. An error
 * goes into the context's own list and on to the host if there is one, and the host's mode then
 * decides whether it is also thrown. Node creation goes through get_factory(), whose answer a
 * scope object can replace for a while.
 */
#include "ostrevan/core/interfaces.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/models/statements.hpp"
#include "support/recording_host.hpp"

namespace ostrevan::core {
namespace {

using lexer::Token;
using lexer::TokenType;
using test_support::RecordingHost;

std::vector<Token> tokens(std::initializer_list<const char*> words) {
  std::vector<Token> result;
  int column = 8;
  for (const char* word : words) {
    result.push_back(
        {TokenType::IDENTIFIER, word, std::nullopt, models::SourceLocation(1, column)});
    column += 10;
  }
  return result;
}

TEST(TokenStreamTest, PeeksConsumesAndStopsAtTheEnd) {
  TokenStream stream(tokens({"A", "B", "C"}));
  EXPECT_EQ(stream.peek()->value, "A");
  EXPECT_EQ(stream.peek(2)->value, "C");
  EXPECT_EQ(stream.peek(3), nullptr);
  // The offset is unsigned, so -1 turns into the largest size_t and must read as past the end, not
  // as one token back.
  EXPECT_EQ(stream.peek(static_cast<std::size_t>(-1)), nullptr);
  EXPECT_EQ(stream.previous(), nullptr);

  EXPECT_EQ(stream.consume()->value, "A");
  EXPECT_EQ(stream.previous()->value, "A");
  // Offsets count from the current position: with "A" consumed, "B" is at 0 and "C" at 1.
  EXPECT_EQ(stream.peek(1)->value, "C");
  EXPECT_EQ(stream.position(), 1u);

  const Token* b = stream.peek();
  EXPECT_EQ(stream.consume(), b);  // the same token object is handed out by peek and consume
  stream.consume();
  EXPECT_TRUE(stream.is_empty());
  EXPECT_EQ(stream.peek(), nullptr);
  // Consuming at the end returns null without moving, which is why the position stays 3 and
  // previous() still gives "C".
  EXPECT_EQ(stream.consume(), nullptr);
  EXPECT_EQ(stream.position(), 3u);
  EXPECT_EQ(stream.previous()->value, "C");
}

TEST(TokenStreamTest, KnowsItsFormatAndTellsMissingFromAbsentRegistry) {
  TokenStream fixed({});
  TokenStream free({}, SourceFormat::free);
  EXPECT_TRUE(fixed.fixed_format());
  EXPECT_FALSE(free.fixed_format());
  EXPECT_TRUE(fixed.is_empty());

  EXPECT_FALSE(fixed._registry.has_value());
  // Assigning a null pointer engages the optional, so has_value() and the pointer inside it answer
  // two different questions and need separate tests.
  fixed._registry = nullptr;
  EXPECT_TRUE(fixed._registry.has_value());
  EXPECT_EQ(*fixed._registry, nullptr);
}

TEST(TokenStreamTest, ClaimsEachBoundaryWarningOnce) {
  TokenStream stream(tokens({"A"}));
  // Only the first claim of a number returns true, and each number is tracked by itself: claiming
  // 4 leaves 5 free.
  EXPECT_TRUE(stream.claim_boundary_warning(4));
  EXPECT_FALSE(stream.claim_boundary_warning(4));
  EXPECT_TRUE(stream.claim_boundary_warning(5));
}

TEST(SendHostWarningTest, ReachesOnlyAHostThatTakesWarnings) {
  send_host_warning(nullptr, "dropped");
  RecordingHost host;
  send_host_warning(&host, "kept");
  // The host is asked at the time of sending, so a refusal takes effect at once and the message is
  // dropped without an error, just as with a null host.
  host.accepts_warnings = false;
  send_host_warning(&host, "dropped");
  EXPECT_EQ(host.warnings, std::vector<std::string>{"kept"});
}

TEST(ParseContextTest, StandsForTheEmptySetWithoutNames) {
  ParseContext context(nullptr, nullptr);
  // A context built without names holds an empty set, not a null pointer, so the set can be read
  // without a check.
  ASSERT_NE(context.known_data_names, nullptr);
  EXPECT_TRUE(context.known_data_names->empty());
  EXPECT_FALSE(context.is_known_data_name("WS-A"));

  ParseContext named(nullptr, nullptr,
                     std::make_shared<const NameSet>(std::vector<std::string>{"ws-a"}));
  EXPECT_TRUE(named.is_known_data_name("WS-A"));
  EXPECT_TRUE(named.is_known_data_name("Ws-A"));
  EXPECT_FALSE(named.is_known_data_name("WS-B"));
}

TEST(NameSetTest, ComparesNamesUpperCased) {
  const NameSet names(std::vector<std::string>{"ws-count", "WS-Total", "straße", "ſum", "ÉTAT"});
  struct Case {
    std::string_view word;
    bool known;
  };
  // Accents survive upper-casing, so "ETAT" does not find "ÉTAT", and a word one letter shorter or
  // longer than a stored name does not match.
  for (const Case& c : std::vector<Case>{
           {"WS-COUNT", true},
           {"ws-count", true},
           {"ws-total", true},
           {"STRASSE", true},  // "straße" upper-cased is "STRASSE"
           {"Straße", true},
           {"SUM", true},  // "ſ" upper-cases to "S"
           {"sum", true},
           {"état", true},
           {"ETAT", false},
           {"WS-COUN", false},
           {"WS-COUNTS", false},
           {"", false},
       }) {
    EXPECT_EQ(names.contains(c.word), c.known) << c.word;
  }
  // Names are listed in the order they were inserted, not sorted: "STRASSE" comes before "SUM" but
  // after "WS-TOTAL".
  EXPECT_EQ(names.upper_names(),
            (std::vector<std::string>{"WS-COUNT", "WS-TOTAL", "STRASSE", "SUM", "ÉTAT"}));
}

TEST(NameSetTest, KeepsOneEntryPerNameAndFindsEveryNameOfALargeSet) {
  NameSet names;
  EXPECT_FALSE(names.contains("A"));
  for (int i = 0; i < 5000; ++i) {
    names.insert("name-" + std::to_string(i));
    // The second spelling upper-cases to the name just inserted, so 10000 inserts leave 5000
    // entries.
    names.insert("NAME-" + std::to_string(i));
  }
  EXPECT_EQ(names.size(), 5000u);
  for (int i = 0; i < 5000; ++i)
    ASSERT_TRUE(names.contains("Name-" + std::to_string(i))) << i;
  EXPECT_FALSE(names.contains("name-5000"));
}

TEST(ParseContextTest, ErrorsAreRecordedForwardedAndRaisedOnlyWhenFailingFast) {
  ParseContext alone(nullptr, nullptr);
  alone.error("no host", models::SourceLocation(1, 2));
  ASSERT_EQ(alone.errors.size(), 1u);
  EXPECT_EQ(alone.errors[0].message, "no host");

  RecordingHost host;
  ParseContext context(&host, nullptr);
  context.error("collected", models::SourceLocation(3, 12));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].message, "collected");
  EXPECT_EQ(host.errors[0].location, models::SourceLocation(3, 12));

  // The mode changes after the context was built, so this passes only if the context reads it from
  // the host at each error.
  host.mode = ErrorMode::fail_fast;
  try {
    context.error("fatal", models::SourceLocation(4, 12));
    FAIL() << "no ParseError";
  } catch (const exceptions::ParseError& error) {
    EXPECT_STREQ(error.what(), "fatal");
    EXPECT_EQ(error.location(), models::SourceLocation(4, 12));
  }
  // Recording comes before throwing: the fatal error is in both lists although the call never
  // returned.
  EXPECT_EQ(host.errors.size(), 2u);
  EXPECT_EQ(context.errors.size(), 2u);
}

// Swaps one class for a plain Statement and leaves the others to the base factory, so a test can
// tell from the node which factory made it.
class CountingFactory : public ASTFactory {
 public:
  models::NodePtr create(const NodeClass& node_class,
                         std::optional<models::SourceLocation> location) override {
    ++calls;
    return node_class.name == "IOUnlockStatement" ? std::make_shared<models::Statement>(location)
                                                  : ASTFactory::create(node_class, location);
  }
  int calls = 0;
};

TEST(ASTFactoryTest, CreatesTheNamedClassAtTheLocation) {
  const NodeClass& call = node_class_of<models::CallStatement>();
  EXPECT_EQ(call.name, "CallStatement");
  // Repeated calls return the same object, so node classes can be compared by address.
  EXPECT_EQ(&call, &node_class_of<models::CallStatement>());
  models::NodePtr node = get_factory().create(call, models::SourceLocation(7, 12));
  ASSERT_NE(std::dynamic_pointer_cast<models::CallStatement>(node), nullptr);
  EXPECT_EQ(node->location, models::SourceLocation(7, 12));

  EXPECT_THROW(get_factory().create(NodeClass{"Nothing", nullptr}, std::nullopt),
               exceptions::ValueError);
}

TEST(ASTFactoryTest, AScopedFactoryIsUsedUntilTheScopeEnds) {
  auto factory = std::make_shared<CountingFactory>();
  {
    // The inner braces matter: the replacement lasts as long as this object, and the creation
    // after them must get the previous factory back.
    ScopedFactory scope(factory);
    models::NodePtr other =
        get_factory().create(node_class_of<models::IOUnlockStatement>(), std::nullopt);
    EXPECT_EQ(std::dynamic_pointer_cast<models::IOUnlockStatement>(other), nullptr);
    EXPECT_EQ(factory->calls, 1);
  }
  models::NodePtr node =
      get_factory().create(node_class_of<models::IOUnlockStatement>(), std::nullopt);
  EXPECT_NE(std::dynamic_pointer_cast<models::IOUnlockStatement>(node), nullptr);
  // Still 1, because the second node was made without passing through the counting factory.
  EXPECT_EQ(factory->calls, 1);
}

}  // namespace
}  // namespace ostrevan::core
