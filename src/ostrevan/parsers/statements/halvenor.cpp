#include "ostrevan/parsers/statements/halvenor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"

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

// Reads the operand at the cursor whole and records it on the statement; its value (a
// literal without its quotes), or nothing (and nothing consumed) when no operand begins there.
std::optional<std::string> take_operand(ITokenStream& ts, models::Statement& stmt) {
  std::optional<_operands::Operand> operand = _operands::read_operand(ts);
  if (!operand) return std::nullopt;
  _clauses::record_operand(stmt, *operand);
  return std::move(operand->value);
}

// Consumes the word `optional` when it stands at the cursor (the BY of DELIMITED BY, the IN of
// TALLYING IN) and the white space after it.
void skip_optional_word(ITokenStream& ts, std::string_view optional) {
  if (_utils::token_value_upper(ts.peek()) == optional) take(ts);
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

// The clause rules that STRING and UNSTRING share: [WITH] POINTER, ON OVERFLOW, NOT [ON]
// OVERFLOW and, for both, a bare OVERFLOW taken as ON OVERFLOW. Returns false when the token at the
// cursor opens none of them; `stop` is set when the statement ends before it.
template <class Node>
bool parse_shared_clause(ITokenStream& ts, Node& stmt, const std::string& word, bool& stop) {
  if (word == "WITH" || word == "POINTER") {
    take(ts);
    if (word == "WITH") {
      if (_utils::token_value_upper(ts.peek()) != "POINTER") return true;
      take(ts);
    }
    if (auto pointer = take_operand(ts, stmt)) stmt.set_pointer_variable(std::move(*pointer));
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
  // The node's own `operands` are the sending operands; the statement's list is the base's.
  stmt->Statement::operands.emplace();
  skip(ts);

  parse_clauses(ts, *stmt, "END-STRING", [&](const Token&, const std::string& word) {
    if (word == "DELIMITED") {
      take(ts);
      skip_optional_word(ts, "BY");
      if (auto delimiter = take_operand(ts, *stmt)) {
        stmt->add_delimiter(std::move(*delimiter));
      } else if (_utils::token_value_upper(ts.peek()) == "SIZE") {
        stmt->add_delimiter(text_of(*ts.consume()));
      }
    } else if (word == "INTO") {
      take(ts);
      if (auto target = take_operand(ts, *stmt)) stmt->set_into_target(std::move(*target));
    } else if (auto operand = take_operand(ts, *stmt)) {
      stmt->add_operand(std::move(*operand));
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
  stmt->operands.emplace();
  skip(ts);
  if (auto source = take_operand(ts, *stmt)) {
    stmt->set_source(std::move(*source));
  } else if (const Token* token = ts.peek(); token != nullptr && !is_period(token)) {
    stmt->set_source(text_of(*ts.consume()));
  }
  skip(ts);

  parse_clauses(ts, *stmt, "END-UNSTRING", [&](const Token&, const std::string& word) {
    if (word == "DELIMITED") {
      take(ts);
      skip_optional_word(ts, "BY");
      while (true) {
        skip_optional_word(ts, "ALL");
        auto delimiter = take_operand(ts, *stmt);
        if (!delimiter) break;
        stmt->add_delimiter(std::move(*delimiter));
        skip(ts);
        if (_utils::token_value_upper(ts.peek()) != "OR") break;
        take(ts);
      }
    } else if (word == "INTO") {
      take(ts);
      _parse_into_targets(ts, *stmt);
    } else if (word == "TALLYING") {
      take(ts);
      skip_optional_word(ts, "IN");
      if (auto tally = take_operand(ts, *stmt)) stmt->set_tallying_variable(std::move(*tally));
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
  const auto read_field = [&ts, &stmt]() -> std::optional<std::string> {
    take(ts);
    skip_optional_word(ts, "IN");
    return take_operand(ts, stmt);
  };

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(*token);
    // OVERFLOW and POINTER never name a field: they open the ON OVERFLOW and WITH POINTER
    // clauses without their first word.
    if (token->type == TokenType::PERIOD || word == "WITH" || word == "POINTER" ||
        word == "TALLYING" || word == "ON" || word == "NOT" || word == "OVERFLOW" ||
        word == "END-UNSTRING") {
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
      std::optional<std::string> target = take_operand(ts, stmt);
      // A qualifier or clause word that belongs to no field is dropped.
      if (!target) {
        ts.consume();
      } else {
        if (current_target) {
          stmt.add_into_target(std::move(*current_target), std::move(current_delim_var),
                               std::move(current_count_var));
          current_delim_var.reset();
          current_count_var.reset();
        }
        current_target = std::move(target);
      }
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
