#pragma once

// Token streams and statement parsers for tests of the parsing framework.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::test_support {

// The tokens of `source`, lexed in `format`; they keep a copy of the source.
inline lexer::TokenList lex_tokens(std::string_view source,
                                   core::SourceFormat format = core::SourceFormat::fixed) {
  lexer::LexOptions options;
  options.free_format = format == core::SourceFormat::free;
  return lexer::tokenize(std::string(source), options).tokens;
}

// The tokens of `source`, lexed in `format`, as a stream.
inline std::unique_ptr<core::TokenStream> lex_stream(
    std::string_view source, core::SourceFormat format = core::SourceFormat::fixed) {
  return std::make_unique<core::TokenStream>(lex_tokens(source, format), format);
}

// The value of the token at the cursor: "<end>" at the end of the stream, "<none>" for a token
// without a value.
inline std::string cursor_value(const core::ITokenStream& stream) {
  const lexer::Token* token = stream.peek();
  return token == nullptr ? "<end>" : token->value.value_or("<none>");
}

// Consumes tokens up to the `occurrence`-th one whose value is `value`; false when there is none.
inline bool advance_to(core::ITokenStream& stream, std::string_view value, int occurrence = 1) {
  while (const lexer::Token* token = stream.peek()) {
    if (token->value && *token->value == value && --occurrence == 0) return true;
    stream.consume();
  }
  return false;
}

// Parses "VERB operands..." up to and including a period, or up to the next statement boundary,
// NOT, or paragraph header.
// The node's statement_type is the verb as written.
class SimpleStatementParser : public core::IStatementParser {
 public:
  SimpleStatementParser(lexer::TokenType type, std::string verb)
      : type_(type), verb_(std::move(verb)) {}

  bool matches(const core::ITokenStream& token_stream) const override {
    return parsers::statements::_utils::matches_keyword(token_stream, type_, verb_);
  }
  std::string_view class_name() const override { return "SimpleStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override {
    namespace _utils = parsers::statements::_utils;
    const lexer::Token* verb = token_stream.consume();
    auto node = std::make_shared<models::Statement>(_utils::token_location(*verb));
    node->statement_type = verb->value.to_optional();
    while (const lexer::Token* token = token_stream.peek()) {
      if (token->type == lexer::TokenType::PERIOD) {
        token_stream.consume();
        break;
      }
      if (_utils::is_statement_boundary(*token) || token->type == lexer::TokenType::NOT ||
          _utils::looks_like_paragraph_boundary(token_stream))
        break;
      token_stream.consume();
    }
    return node;
  }

 private:
  lexer::TokenType type_;
  std::string verb_;
};

}  // namespace ostrevan::test_support
