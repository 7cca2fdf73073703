#pragma once

// Lexes a COBOL snippet into a token stream prepared the way the PROCEDURE DIVISION parser
// leaves it before dispatching a statement: a registry holding every statement parser (plus
// DISPLAY and CONTINUE as simple statements for handler bodies), or only the data-movement and
// text ones, and a parse context whose host records warnings and errors.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::test_support {

// DISPLAY and CONTINUE first, so that they stay simple statements whatever else the real
// registry comes to hold; then every parser of the real registry.
inline std::shared_ptr<core::StatementParserRegistry> statement_fixture_registry() {
  auto registry = std::make_shared<core::StatementParserRegistry>();
  registry->register_parser(
      std::make_shared<SimpleStatementParser>(lexer::TokenType::DISPLAY, "DISPLAY"));
  registry->register_parser(
      std::make_shared<SimpleStatementParser>(lexer::TokenType::CONTINUE, "CONTINUE"));
  const auto real_registry = parsers::divisions::create_statement_registry();
  for (const auto& parser : real_registry->parsers())
    registry->register_parser(parser);
  return registry;
}

// The real registry's MOVE, INITIALIZE, INSPECT, STRING, UNSTRING and ACCEPT parsers, in its
// order: any other verb in a clause body is skipped as unsupported.
inline std::shared_ptr<core::StatementParserRegistry> data_statement_registry() {
  static const std::unordered_set<std::string_view> kept = {
      "MoveStatementParser",   "InitializeStatementParser", "InspectStatementParser",
      "StringStatementParser", "UnstringStatementParser",   "AcceptStatementParser"};
  auto registry = std::make_shared<core::StatementParserRegistry>();
  const auto real_registry = parsers::divisions::create_statement_registry();
  for (const auto& parser : real_registry->parsers()) {
    if (kept.count(parser->class_name()) != 0) registry->register_parser(parser);
  }
  return registry;
}

struct StatementFixtureOptions {
  core::SourceFormat format = core::SourceFormat::free;
  // False leaves the stream without a parse context.
  bool attach_context = true;
  // False leaves the stream without a registry.
  bool attach_registry = true;
  std::vector<std::string> known_data_names = {};
  // The registry to dispatch with; null takes statement_fixture_registry().
  std::shared_ptr<core::StatementParserRegistry> registry = nullptr;
};

// Options for the data-movement and text statement tests: data_statement_registry() in `format`.
inline StatementFixtureOptions data_statements(
    core::SourceFormat format = core::SourceFormat::free) {
  return {.format = format, .registry = data_statement_registry()};
}

class StatementFixture {
 public:
  explicit StatementFixture(std::string_view source, StatementFixtureOptions options = {})
      : registry(options.registry ? options.registry : statement_fixture_registry()) {
    stream = lex_stream(source, options.format);
    attach(options);
  }

  StatementFixture(std::vector<lexer::Token> tokens, StatementFixtureOptions options = {})
      : registry(options.registry ? options.registry : statement_fixture_registry()) {
    stream = std::make_unique<core::TokenStream>(std::move(tokens), options.format);
    attach(options);
  }

  // Parses the statement at the cursor with the parser the registry offers; null when none
  // matches or the node is not a T.
  template <class T>
  std::shared_ptr<T> parse() {
    core::IStatementParser* parser = registry->find_parser(*stream);
    if (parser == nullptr) return nullptr;
    return std::dynamic_pointer_cast<T>(parser->parse(*stream));
  }

  // The values of the tokens left in the stream, joined with blanks.
  std::string rest() const {
    std::string out;
    for (std::size_t i = 0; const lexer::Token* token = stream->peek(i); ++i) {
      if (!out.empty()) out += ' ';
      out += token->value.value_or("");
    }
    return out;
  }

  // The value of the token at the cursor, "<end>" at the end of the stream.
  std::string next_value() const { return cursor_value(*stream); }

  std::vector<std::string> error_messages() const {
    std::vector<std::string> out;
    for (const auto& error : host.errors)
      out.push_back(error.message);
    return out;
  }

  RecordingHost host;
  std::shared_ptr<core::StatementParserRegistry> registry;
  std::shared_ptr<core::ParseContext> context;
  std::unique_ptr<core::TokenStream> stream;

 private:
  void attach(const StatementFixtureOptions& options) {
    if (options.attach_registry) stream->_registry = registry;
    if (!options.attach_context) return;
    context = std::make_shared<core::ParseContext>(
        &host, registry, std::make_shared<const core::NameSet>(options.known_data_names));
    stream->context = context;
    stream->_context = context;
  }
};

}  // namespace ostrevan::test_support
