#pragma once

// Lexes a COBOL snippet into a token stream that carries a parse context, a recording host and
// a registry holding the data-movement and text statement parsers, as the PROCEDURE DIVISION
// parser would leave it before dispatching a statement.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "ostrevan/parsers/statements/drumsaly.hpp"
#include "ostrevan/parsers/statements/feswick.hpp"
#include "ostrevan/parsers/statements/gildrake.hpp"
#include "ostrevan/parsers/statements/halvenor.hpp"

namespace ostrevan::data_statement_testing {

// A host that keeps every warning and error it is handed.
class RecordingHost : public core::IParserHost {
 public:
  struct Error {
    std::string message;
    std::optional<models::SourceLocation> location;
  };

  void add_warning(const std::string& text) override { warnings.push_back(text); }
  void add_error(const std::string& message,
                 std::optional<models::SourceLocation> location) override {
    errors.push_back({message, location});
  }
  core::ErrorMode error_mode() const override { return mode; }

  core::ErrorMode mode = core::ErrorMode::collect_all;
  std::vector<std::string> warnings;
  std::vector<Error> errors;
};

inline std::shared_ptr<core::StatementParserRegistry> data_statement_registry() {
  namespace st = parsers::statements;
  auto registry = std::make_shared<core::StatementParserRegistry>();
  registry->register_parser(std::make_shared<st::MoveStatementParser>());
  registry->register_parser(std::make_shared<st::InitializeStatementParser>());
  registry->register_parser(std::make_shared<st::InspectStatementParser>());
  registry->register_parser(std::make_shared<st::StringStatementParser>());
  registry->register_parser(std::make_shared<st::UnstringStatementParser>());
  registry->register_parser(std::make_shared<st::AcceptStatementParser>());
  return registry;
}

class DataStatementFixture {
 public:
  // Free format by default, so that snippets need no column layout.
  explicit DataStatementFixture(std::string_view source,
                                core::SourceFormat format = core::SourceFormat::free,
                                std::unordered_set<std::string> known_data_names = {})
      : registry(data_statement_registry()) {
    lexer::LexOptions options;
    options.free_format = format == core::SourceFormat::free;
    stream = std::make_unique<core::TokenStream>(lexer::tokenize(source, options).tokens, format);
    stream->_registry = registry;
    context = std::make_shared<core::ParseContext>(
        &host, registry,
        std::make_shared<const std::unordered_set<std::string>>(std::move(known_data_names)));
    stream->context = context;
    stream->_context = context;
  }

  // Dispatches the statement at the cursor through the registry and returns its node as T
  // (null when no parser matched or the node is of another class).
  template <class T>
  std::shared_ptr<T> parse() {
    core::IStatementParser* parser = registry->find_parser(*stream);
    if (parser == nullptr) return nullptr;
    return std::dynamic_pointer_cast<T>(parser->parse(*stream));
  }

  // The value of the token at the cursor, "<end>" at the end of the stream.
  std::string next_value() const {
    const lexer::Token* token = stream->peek();
    return token == nullptr ? "<end>" : token->value.value_or("<none>");
  }

  std::vector<std::string> error_messages() const {
    std::vector<std::string> out;
    for (const auto& error : host.errors)
      out.push_back(error.message);
    return out;
  }

  RecordingHost host;
  std::shared_ptr<core::StatementParserRegistry> registry;
  std::unique_ptr<core::TokenStream> stream;
  std::shared_ptr<core::ParseContext> context;
};

}  // namespace ostrevan::data_statement_testing
