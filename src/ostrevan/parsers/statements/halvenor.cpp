#include "ostrevan/parsers/statements/halvenor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::StringStatement;
using models::UnstringStatement;

std::string text_of(const Token& token) {
  return token.value.value_or("");
}

void skip(ITokenStream& ts) {
  _utils::skip_whitespace(ts);
}

// Consumes the token at the cursor and the white space after it.
void take(ITokenStream& ts) {
  ts.consume();
  skip(ts);
}

bool is_period(const Token* token) {
  return token != nullptr && token->type == TokenType::PERIOD;
}

// The text of the operand at the cursor, which is consumed; absent, and nothing consumed, at a
// period or the end of the stream.
std::optional<std::string> take_operand(ITokenStream& ts) {
  const Token* token = ts.peek();
  if (token == nullptr || is_period(token)) return std::nullopt;
  std::string text = text_of(*token);
  ts.consume();
  return text;
}

// A phrase of a clause word, `keyword` and an operand (DELIMITED BY x, WITH POINTER p, TALLYING
// IN t), the cursor on the clause word. Consumes the clause word, then `keyword` and the operand
// when they follow; returns the operand's text, absent when either is missing.
std::optional<std::string> take_phrase_operand(ITokenStream& ts, std::string_view keyword) {
  take(ts);
  if (_utils::token_value_upper(ts.peek()) != keyword) return std::nullopt;
  take(ts);
  return take_operand(ts);
}

// NOT at the cursor opens this statement's NOT [ON] OVERFLOW clause. Any other NOT phrase
// (NOT AT END, NOT ON EXCEPTION, NOT INVALID KEY, ...) belongs to the enclosing statement.
bool opens_not_on_overflow(const ITokenStream& ts) {
  const std::string next = _utils::token_value_upper(ts.peek(1));
  return next == "OVERFLOW" ||
         (next == "ON" && _utils::token_value_upper(ts.peek(2)) == "OVERFLOW");
}

// Reads the clause body after OVERFLOW and hands it to the node when it holds statements.
template <class Node, class Setter>
void read_overflow_body(ITokenStream& ts, Node& stmt, Setter setter) {
  models::StatementList statements = _parse_overflow_stmts(ts);
  if (!statements.empty()) (stmt.*setter)(std::move(statements));
}

// The clause rules that STRING and UNSTRING share: WITH POINTER, ON OVERFLOW, NOT [ON] OVERFLOW
// and, for both, a bare OVERFLOW taken as ON OVERFLOW. Returns false when the token at the
// cursor opens none of them; `stop` is set when the statement ends before it.
template <class Node>
bool parse_shared_clause(ITokenStream& ts, Node& stmt, const std::string& word, bool& stop) {
  if (word == "WITH") {
    if (auto pointer = take_phrase_operand(ts, "POINTER"))
      stmt.set_pointer_variable(std::move(*pointer));
    return true;
  }
  if (word == "ON") {
    take(ts);
    if (_utils::token_value_upper(ts.peek()) == "OVERFLOW") {
      take(ts);
      read_overflow_body(ts, stmt, &Node::set_on_overflow_clause);
    }
    return true;
  }
  if (word == "NOT") {
    if (!opens_not_on_overflow(ts)) {
      stop = true;
      return true;
    }
    take(ts);
    if (_utils::token_value_upper(ts.peek()) == "ON") take(ts);
    take(ts);
    read_overflow_body(ts, stmt, &Node::set_not_on_overflow_clause);
    return true;
  }
  if (word == "OVERFLOW") {
    take(ts);
    read_overflow_body(ts, stmt, &Node::set_on_overflow_clause);
    return true;
  }
  return false;
}

// The rules that end either statement, in their order; `end_word` is its scope terminator.
// Returns true when the statement ends at the token at the cursor.
bool ends_statement(ITokenStream& ts, const Token& token, const std::string& word,
                    std::string_view end_word) {
  if (_utils::consume_period(ts)) return true;
  if (word == end_word) {
    take(ts);
    _utils::consume_period(ts);
    return true;
  }
  if (_utils::is_statement_boundary(token)) return true;
  if (token.type == TokenType::IDENTIFIER && _utils::looks_like_paragraph_boundary(ts)) {
    _utils::warn_paragraph_boundary_swallowed(ts);
    return true;
  }
  return false;
}

// Reads the clauses of either statement up to its end; `end_word` is its scope terminator.
// `parse_own_clause(token, word)` reads a clause only this statement has, the cursor on its
// first token, and returns false when that token opens none. A token no rule takes is dropped.
template <class Node, class OwnClause>
void parse_clauses(ITokenStream& ts, Node& stmt, std::string_view end_word,
                   OwnClause&& parse_own_clause) {
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    if (ends_statement(ts, *token, word, end_word)) break;
    bool stop = false;
    if (!parse_shared_clause(ts, stmt, word, stop) && !parse_own_clause(*token, word)) ts.consume();
    if (stop) break;
    skip(ts);
  }
}

}  // namespace

const _utils::WordSet& OVERFLOW_CLAUSE_STOP() {
  static const _utils::WordSet words = {"END-STRING", "END-UNSTRING"};
  return words;
}

models::StatementList _parse_overflow_stmts(ITokenStream& token_stream) {
  return _utils::collect_clause_stmts(token_stream, OVERFLOW_CLAUSE_STOP());
}

// ---- STRING -------------------------------------------------------------------------------

bool StringStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::STRING, "STRING");
}

models::NodePtr StringStatementParser::do_parse(ITokenStream& ts) {
  const Token* verb = ts.consume();
  auto stmt = core::create_node<StringStatement>(_utils::token_location(verb));
  skip(ts);

  parse_clauses(ts, *stmt, "END-STRING", [&](const Token& token, const std::string& word) {
    if (word == "DELIMITED") {
      if (auto delimiter = take_phrase_operand(ts, "BY"))
        stmt->add_delimiter(std::move(*delimiter));
    } else if (word == "INTO") {
      take(ts);
      if (auto target = take_operand(ts)) stmt->set_into_target(std::move(*target));
    } else if (token.type == TokenType::IDENTIFIER || token.type == TokenType::STRING_LITERAL ||
               token.type == TokenType::NUMERIC_LITERAL) {
      stmt->add_operand(text_of(token));
      ts.consume();
    } else {
      return false;
    }
    return true;
  });
  return stmt;
}

// ---- UNSTRING -----------------------------------------------------------------------------

bool UnstringStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::UNSTRING, "UNSTRING");
}

models::NodePtr UnstringStatementParser::do_parse(ITokenStream& ts) {
  const Token* verb = ts.consume();
  auto stmt = core::create_node<UnstringStatement>(_utils::token_location(verb));
  skip(ts);
  if (auto source = take_operand(ts)) stmt->set_source(std::move(*source));
  skip(ts);

  parse_clauses(ts, *stmt, "END-UNSTRING", [&](const Token&, const std::string& word) {
    if (word == "DELIMITED") {
      take(ts);
      if (_utils::token_value_upper(ts.peek()) == "BY") {
        take(ts);
        while (true) {
          if (_utils::token_value_upper(ts.peek()) == "ALL") take(ts);
          auto delimiter = take_operand(ts);
          if (!delimiter) break;
          stmt->add_delimiter(std::move(*delimiter));
          skip(ts);
          if (_utils::token_value_upper(ts.peek()) != "OR") break;
          take(ts);
        }
      }
    } else if (word == "INTO") {
      take(ts);
      _parse_into_targets(ts, *stmt);
    } else if (word == "TALLYING") {
      if (auto tally = take_phrase_operand(ts, "IN"))
        stmt->set_tallying_variable(std::move(*tally));
    } else {
      return false;
    }
    return true;
  });
  return stmt;
}

void UnstringStatementParser::_parse_into_targets(ITokenStream& ts, UnstringStatement& stmt) {
  std::optional<std::string> current_target;
  std::optional<std::string> current_delim_var;
  std::optional<std::string> current_count_var;

  // DELIMITER [IN] field or COUNT [IN] field: the field's text, absent when it is missing.
  const auto read_field = [&ts]() -> std::optional<std::string> {
    take(ts);
    if (_utils::token_value_upper(ts.peek()) == "IN") take(ts);
    return take_operand(ts);
  };

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    // OVERFLOW never names a field: it opens the ON OVERFLOW clause without ON.
    if (token->type == TokenType::PERIOD || word == "WITH" || word == "TALLYING" || word == "ON" ||
        word == "NOT" || word == "OVERFLOW" || word == "END-UNSTRING") {
      break;
    }
    if (word == "DELIMITER") {
      if (auto field = read_field()) current_delim_var = std::move(field);
    } else if (word == "COUNT") {
      if (auto field = read_field()) current_count_var = std::move(field);
    } else if (token->type == TokenType::IDENTIFIER &&
               (_utils::is_statement_boundary(*token) ||
                _utils::looks_like_paragraph_boundary(ts))) {
      break;
    } else if (token->type == TokenType::IDENTIFIER || token->type == TokenType::STRING_LITERAL) {
      if (current_target) {
        stmt.add_into_target(std::move(*current_target), std::move(current_delim_var),
                             std::move(current_count_var));
        current_delim_var.reset();
        current_count_var.reset();
      }
      current_target = text_of(*token);
      ts.consume();
    } else if (token->type == TokenType::COMMA) {
      ts.consume();
    } else {
      break;
    }
    skip(ts);
  }
  if (current_target) {
    stmt.add_into_target(std::move(*current_target), std::move(current_delim_var),
                         std::move(current_count_var));
  }
}

}  // namespace ostrevan::parsers::statements
