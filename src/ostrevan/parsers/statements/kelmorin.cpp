/*
 * Builds an unlock node from the verb, an optional file name, an optional RECORD or RECORDS and an
 * optional period, consuming each part only when it stands at the cursor and reporting nothing
 * when one is absent.
 */
#include "ostrevan/parsers/statements/kelmorin.hpp"

#include <memory>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

using lexer::Token;
using lexer::TokenType;

bool UnlockStatementParser::matches(const core::ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::UNLOCK, "UNLOCK");
}

models::NodePtr UnlockStatementParser::do_parse(core::ITokenStream& token_stream) {
  const Token* verb = token_stream.consume();
  const models::SourceLocation location = _utils::token_location(verb);
  const auto stmt = core::create_node<models::IOUnlockStatement>(location);

  _utils::skip_whitespace(token_stream);
  // The token type is not checked beyond the period and the boundary test, which keeps the next
  // statement's verb from being read as a file name.
  if (const Token* file = token_stream.peek();
      file != nullptr && file->type != TokenType::PERIOD && !_utils::is_statement_boundary(*file)) {
    stmt->set_file_name(file->value.value_or(""));
    token_stream.consume();
  }

  _utils::skip_whitespace(token_stream);
  if (const Token* scope = token_stream.peek();
      scope != nullptr && scope->value && !scope->value->empty()) {
    const std::string word = _utils::token_value_upper(*scope);
    if (word == "RECORD" || word == "RECORDS") {
      token_stream.consume();
      // Both spellings are stored as one value, so UNLOCK F1 RECORDS gives the scope "RECORD". Any
      // other word stays at the cursor.
      stmt->set_record_scope("RECORD");
    }
  }

  _utils::skip_whitespace(token_stream);
  if (!token_stream.is_empty()) {
    if (const Token* end = token_stream.peek(); end != nullptr && end->type == TokenType::PERIOD) {
      token_stream.consume();
    }
  }
  return stmt;
}

}  // namespace ostrevan::parsers::statements
