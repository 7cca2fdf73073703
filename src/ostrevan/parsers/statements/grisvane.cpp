/*
 * Turns ALLOCATE and FREE statements into nodes, recognising each verb by the value of an
 * identifier token. Both parsers take the same path: consume the verb for the node's location,
 * walk the operands with peek and consume, then take the closing period. White space is skipped
 * after each consumed token, so the next peek lands on a token that matters. A missing operand is
 * reported against the verb's location, and the node is still returned.
 */
#include "ostrevan/parsers/statements/grisvane.hpp"

#include <memory>
#include <string>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

namespace {

using lexer::Token;
using lexer::TokenType;

std::string text_of(const Token& token) {
  return token.value.value_or("");
}

// `word` must be in upper case, since it is compared with the upper-cased token value. At the end
// of the stream peek gives null and the answer is false.
bool next_is_word(core::ITokenStream& token_stream, std::string_view word) {
  const Token* token = token_stream.peek();
  return token != nullptr && _utils::token_value_upper(*token) == word;
}

}  // namespace

bool _matches_bare_verb(const core::ITokenStream& token_stream, std::string_view keyword) {
  const Token* token = _utils::peek_token(token_stream);
  if (token == nullptr || token->type != TokenType::IDENTIFIER || !token->value ||
      token->value->empty()) {
    return false;
  }
  return _utils::value_upper_is(*token, keyword);
}

bool AllocateStatementParser::matches(const core::ITokenStream& token_stream) const {
  return _matches_bare_verb(token_stream, "ALLOCATE");
}

models::NodePtr AllocateStatementParser::do_parse(core::ITokenStream& token_stream) {
  auto stmt =
      core::create_node<models::AllocateStatement>(_utils::token_location(token_stream.consume()));
  const auto context = _utils::get_parse_context(token_stream);
  _utils::skip_whitespace(token_stream);

  const Token* operand = token_stream.peek();
  // A LEVEL_NUMBER is accepted beside NUMERIC_LITERAL, so a size that the lexer has classed as a
  // level number still counts as an operand.
  if (operand == nullptr ||
      (operand->type != TokenType::IDENTIFIER && operand->type != TokenType::NUMERIC_LITERAL &&
       operand->type != TokenType::LEVEL_NUMBER)) {
    // This path returns at once: the token that was refused, even a period, stays at the cursor.
    _utils::report_parse_error(context,
                               "ALLOCATE statement requires a size expression or a BASED data item",
                               stmt->location.value_or(models::SourceLocation(0, 0)));
    return stmt;
  }
  // The text is kept because only the next word tells its role: ALLOCATE WS-LEN CHARACTERS stores
  // WS-LEN as the size expression, while ALLOCATE WS-REC stores WS-REC as the data item.
  const std::string operand_text = text_of(*operand);
  token_stream.consume();
  _utils::skip_whitespace(token_stream);

  if (next_is_word(token_stream, "CHARACTERS")) {
    token_stream.consume();
    _utils::skip_whitespace(token_stream);
    stmt->set_size_expr(operand_text);
  } else {
    stmt->set_data_item(operand_text);
  }

  if (next_is_word(token_stream, "INITIALIZED")) {
    token_stream.consume();
    stmt->set_initialized(true);
    _utils::skip_whitespace(token_stream);
  }

  if (next_is_word(token_stream, "RETURNING")) {
    token_stream.consume();
    _utils::skip_whitespace(token_stream);
    const Token* target = token_stream.peek();
    // Without a non-empty identifier here the target stays unset and the token is left for the
    // period check below.
    if (target != nullptr && target->type == TokenType::IDENTIFIER && target->value &&
        !target->value->empty()) {
      stmt->set_returning_target(std::string(*target->value));
      token_stream.consume();
      _utils::skip_whitespace(token_stream);
    }
  }

  _utils::consume_period(token_stream);
  return stmt;
}

bool FreeStatementParser::matches(const core::ITokenStream& token_stream) const {
  return _matches_bare_verb(token_stream, "FREE");
}

models::NodePtr FreeStatementParser::do_parse(core::ITokenStream& token_stream) {
  auto stmt =
      core::create_node<models::FreeStatement>(_utils::token_location(token_stream.consume()));
  const auto context = _utils::get_parse_context(token_stream);
  _utils::skip_whitespace(token_stream);

  while (!token_stream.is_empty()) {
    const Token* token = token_stream.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) break;
    // Commas only separate names: FREE P1, P2 and FREE P1 P2 both record P1 and then P2.
    if (token->type == TokenType::COMMA) {
      token_stream.consume();
      _utils::skip_whitespace(token_stream);
      continue;
    }
    // The next verb can be an identifier too, as ALLOCATE and FREE are themselves, so the boundary
    // test has to come before the name is recorded.
    if (token->type != TokenType::IDENTIFIER || _utils::is_statement_boundary(*token)) break;
    stmt->add_pointer_name(text_of(*token));
    token_stream.consume();
    _utils::skip_whitespace(token_stream);
  }

  if (stmt->pointer_names.empty()) {
    _utils::report_parse_error(context, "FREE statement requires at least one pointer identifier",
                               stmt->location.value_or(models::SourceLocation(0, 0)));
  }
  _utils::consume_period(token_stream);
  return stmt;
}

}  // namespace ostrevan::parsers::statements
