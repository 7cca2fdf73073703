#include "ostrevan/parsers/statements/halvenor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::SourceLocation;
using models::StringStatement;
using models::UnstringStatement;

std::string text_of(const Token& token) {
  return token.value.value_or("");
}

std::string word_of(const Token* token) {
  return token != nullptr ? _utils::token_value_upper(*token) : std::string();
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

SourceLocation verb_location(const Token* verb) {
  return verb != nullptr ? _utils::token_location(*verb) : SourceLocation(0, 0);
}

// NOT at the cursor opens this statement's NOT [ON] OVERFLOW clause. Any other NOT phrase
// (NOT AT END, NOT ON EXCEPTION, NOT INVALID KEY, ...) belongs to the enclosing statement.
bool opens_not_on_overflow(const ITokenStream& ts) {
  const std::string next = word_of(ts.peek(1));
  return next == "OVERFLOW" || (next == "ON" && word_of(ts.peek(2)) == "OVERFLOW");
}

// Reads the clause body after OVERFLOW and hands it to the node when it holds statements.
template <class Node, class Setter>
void read_overflow_body(ITokenStream& ts, Node& stmt, Setter setter) {
  models::StatementList statements = _parse_overflow_stmts(ts);
  if (!statements.empty()) (stmt.*setter)(std::move(statements));
}

// The clause rules that STRING and UNSTRING share: ON OVERFLOW, NOT [ON] OVERFLOW and, for
// both, a bare OVERFLOW taken as ON OVERFLOW. Returns false when the token at the cursor opens
// none of them; `stop` is set when the statement ends before it.
template <class Node>
bool parse_overflow_clause(ITokenStream& ts, Node& stmt, const std::string& word, bool& stop) {
  if (word == "ON") {
    take(ts);
    if (word_of(ts.peek()) == "OVERFLOW") {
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
    if (word_of(ts.peek()) == "ON") take(ts);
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
  if (token.type == TokenType::PERIOD) {
    ts.consume();
    return true;
  }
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

}  // namespace

const _utils::WordSet& _OVERFLOW_CLAUSE_STOP() {
  static const _utils::WordSet words = {"END-STRING", "END-UNSTRING"};
  return words;
}

models::StatementList _parse_overflow_stmts(ITokenStream& token_stream) {
  return _utils::collect_clause_stmts(token_stream, _OVERFLOW_CLAUSE_STOP());
}

// ---- STRING -------------------------------------------------------------------------------

bool StringStatementParser::matches(ITokenStream& token_stream) {
  return _utils::matches_keyword(token_stream, TokenType::STRING, "STRING");
}

models::NodePtr StringStatementParser::do_parse(ITokenStream& ts) {
  const Token* verb = ts.consume();
  auto stmt = std::make_shared<StringStatement>(verb_location(verb));
  skip(ts);

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    if (ends_statement(ts, *token, word, "END-STRING")) break;

    if (word == "DELIMITED") {
      take(ts);
      if (word_of(ts.peek()) == "BY") {
        take(ts);
        if (const Token* delimiter = ts.peek(); delimiter != nullptr && !is_period(delimiter)) {
          stmt->add_delimiter(text_of(*delimiter));
          ts.consume();
        }
      }
    } else if (word == "INTO") {
      take(ts);
      if (const Token* target = ts.peek(); target != nullptr && !is_period(target)) {
        stmt->set_into_target(text_of(*target));
        ts.consume();
      }
    } else if (word == "WITH") {
      take(ts);
      if (word_of(ts.peek()) == "POINTER") {
        take(ts);
        if (const Token* pointer = ts.peek(); pointer != nullptr && !is_period(pointer)) {
          stmt->set_pointer_variable(text_of(*pointer));
          ts.consume();
        }
      }
    } else if (bool stop = false; parse_overflow_clause(ts, *stmt, word, stop)) {
      if (stop) break;
    } else if (token->type == TokenType::IDENTIFIER || token->type == TokenType::STRING_LITERAL ||
               token->type == TokenType::NUMERIC_LITERAL) {
      stmt->add_operand(text_of(*token));
      ts.consume();
    } else {
      ts.consume();
    }
    skip(ts);
  }
  return stmt;
}

// ---- UNSTRING -----------------------------------------------------------------------------

bool UnstringStatementParser::matches(ITokenStream& token_stream) {
  return _utils::matches_keyword(token_stream, TokenType::UNSTRING, "UNSTRING");
}

models::NodePtr UnstringStatementParser::do_parse(ITokenStream& ts) {
  const Token* verb = ts.consume();
  auto stmt = std::make_shared<UnstringStatement>(verb_location(verb));
  skip(ts);
  if (const Token* source = ts.peek(); source != nullptr && !is_period(source)) {
    stmt->set_source(text_of(*source));
    ts.consume();
  }
  skip(ts);

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    if (ends_statement(ts, *token, word, "END-UNSTRING")) break;

    if (word == "DELIMITED") {
      take(ts);
      if (word_of(ts.peek()) == "BY") {
        take(ts);
        while (true) {
          if (word_of(ts.peek()) == "ALL") take(ts);
          const Token* delimiter = ts.peek();
          if (delimiter == nullptr || is_period(delimiter)) break;
          stmt->add_delimiter(text_of(*delimiter));
          take(ts);
          if (word_of(ts.peek()) != "OR") break;
          take(ts);
        }
      }
    } else if (word == "INTO") {
      take(ts);
      _parse_into_targets(ts, *stmt);
    } else if (word == "WITH") {
      take(ts);
      if (word_of(ts.peek()) == "POINTER") {
        take(ts);
        if (const Token* pointer = ts.peek(); pointer != nullptr && !is_period(pointer)) {
          stmt->set_pointer_variable(text_of(*pointer));
          ts.consume();
        }
      }
    } else if (word == "TALLYING") {
      take(ts);
      if (word_of(ts.peek()) == "IN") {
        take(ts);
        if (const Token* tally = ts.peek(); tally != nullptr && !is_period(tally)) {
          stmt->set_tallying_variable(text_of(*tally));
          ts.consume();
        }
      }
    } else if (bool stop = false; parse_overflow_clause(ts, *stmt, word, stop)) {
      if (stop) break;
    } else {
      ts.consume();
    }
    skip(ts);
  }
  return stmt;
}

void UnstringStatementParser::_parse_into_targets(ITokenStream& ts, UnstringStatement& stmt) {
  std::optional<std::string> current_target;
  std::optional<std::string> current_delim_var;
  std::optional<std::string> current_count_var;

  // DELIMITER [IN] field or COUNT [IN] field: the field's text, absent when it is missing.
  const auto read_field = [&ts]() -> std::optional<std::string> {
    take(ts);
    if (word_of(ts.peek()) == "IN") take(ts);
    const Token* field = ts.peek();
    if (field == nullptr || is_period(field)) return std::nullopt;
    std::string text = text_of(*field);
    ts.consume();
    return text;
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
