/*
 * Turns SORT and MERGE statements into syntax tree nodes. Both parsers hand over to one template,
 * which takes the verb, the file name and the keys in that order, then loops over the remaining
 * clauses in whatever order they come. The helpers share the stream's cursor and leave it on the
 * first token they do not own, so the clause loop can choose its next branch from that token. A
 * period is consumed with the statement, while a following verb or paragraph header stays in the
 * stream.
 */
#include "ostrevan/parsers/statements/belvarn.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

// The comparison is exact, so `word` must already be upper case like the table entries.
template <std::size_t N>
bool is_one_of(const std::string& word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// Keeps the cursor on a meaningful token, so that the next peek() sees a word and not the
// whitespace before it.
void consume_and_skip(ITokenStream& ts) {
  ts.consume();
  _utils::skip_whitespace(ts);
}

// Used for optional words: on a mismatch or at the end of the stream the cursor stays put and the
// caller simply goes on. `word` must be upper case.
bool consume_word_if(ITokenStream& ts, std::string_view word) {
  const Token* token = ts.peek();
  if (token == nullptr || _utils::token_value_upper(token) != word) return false;
  consume_and_skip(ts);
  return true;
}

constexpr std::array<std::string_view, 10> kKeyListStops = {
    "ASCENDING", "DESCENDING", "ON",    "WITH",   "COLLATING",
    "INPUT",     "OUTPUT",     "USING", "GIVING", "DUPLICATES"};

constexpr std::array<std::string_view, 5> kFileListStops = {"GIVING", "OUTPUT", "INPUT", "WITH",
                                                            "COLLATING"};

}  // namespace

// A direction holds for every name up to the next one: ASCENDING KEY A B DESCENDING C gives (A,
// ASCENDING), (B, ASCENDING), (C, DESCENDING). The outer loop reads directions, the inner one
// names; whatever stops the inner loop is looked at again by the outer one, which returns unless
// it is ON, KEY or another direction.
std::vector<models::SortKey> _parse_keys(ITokenStream& ts) {
  std::vector<models::SortKey> keys;
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) return keys;
    const std::string word = _utils::token_value_upper(token);
    if (word == "ON" || word == "KEY") {
      consume_and_skip(ts);
      continue;
    }
    if (word != "ASCENDING" && word != "DESCENDING") return keys;
    const std::string order = word;
    consume_and_skip(ts);
    consume_word_if(ts, "KEY");
    while (!ts.is_empty()) {
      const Token* name = ts.peek();
      if (name == nullptr) break;
      if (name->type == TokenType::COMMA) {
        consume_and_skip(ts);
        continue;
      }
      // Tested before the identifier check, since a clause word that arrives as an identifier
      // would otherwise be recorded as a key field.
      if (name->type == TokenType::PERIOD ||
          is_one_of(_utils::token_value_upper(name), kKeyListStops))
        break;
      if (name->type != TokenType::IDENTIFIER) break;
      if (_utils::is_statement_boundary(*name)) break;
      if (_utils::looks_like_paragraph_boundary(ts)) {
        _utils::warn_paragraph_boundary_swallowed(ts);
        break;
      }
      keys.push_back({name->value.value_or(""), order});
      consume_and_skip(ts);
    }
  }
  return keys;
}

std::vector<std::string> _parse_file_list(ITokenStream& ts) {
  std::vector<std::string> files;
  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) return files;
    if (token->type == TokenType::COMMA) {
      consume_and_skip(ts);
      continue;
    }
    if (token->type == TokenType::PERIOD ||
        is_one_of(_utils::token_value_upper(token), kFileListStops))
      return files;
    // Only identifiers can be mistaken for a verb or a paragraph header, so string literals skip
    // both tests and are taken as file names directly.
    if (token->type == TokenType::IDENTIFIER) {
      if (_utils::is_statement_boundary(*token)) return files;
      if (_utils::looks_like_paragraph_boundary(ts)) {
        _utils::warn_paragraph_boundary_swallowed(ts);
        return files;
      }
    } else if (token->type != TokenType::STRING_LITERAL) {
      return files;
    }
    files.push_back(token->value.value_or(""));
    consume_and_skip(ts);
  }
  return files;
}

namespace {

// [PROCEDURE] [IS] name [{THRU|THROUGH} name], the cursor after INPUT or OUTPUT. Nothing is
// recorded when no procedure name follows the optional words.
template <class Setter>
void parse_procedure_range(ITokenStream& ts, Setter&& set_procedure) {
  consume_word_if(ts, "PROCEDURE");
  consume_word_if(ts, "IS");
  const Token* name = ts.peek();
  if (name == nullptr || name->type != TokenType::IDENTIFIER) return;
  std::string procedure = name->value.value_or("");
  consume_and_skip(ts);
  std::optional<std::string> thru;
  // THRU is consumed even when no identifier follows; the range then has a start only and `thru`
  // stays empty.
  if (consume_word_if(ts, "THRU") || consume_word_if(ts, "THROUGH")) {
    const Token* end = ts.peek();
    if (end != nullptr && end->type == TokenType::IDENTIFIER) {
      thru = end->value.value_or("");
      consume_and_skip(ts);
    }
  }
  set_procedure(std::move(procedure), std::move(thru));
}

// SORT and MERGE share everything but the WITH DUPLICATES and INPUT PROCEDURE branches,
// which only SORT has.
template <class Node, bool kIsSort>
std::shared_ptr<Node> parse_sort_or_merge(ITokenStream& ts) {
  // The verb is consumed without a check, so the cursor must stand on it, as matches()
  // establishes.
  const Token* verb = ts.consume();
  auto stmt = core::create_node<Node>(_utils::token_location(verb));
  _utils::skip_whitespace(ts);

  // Any token but a period is taken as the file name, whatever its type. With a period here the
  // name stays unset and the clause loop below ends the statement.
  if (const Token* file = ts.peek(); file != nullptr && file->type != TokenType::PERIOD) {
    stmt->set_file_name(file->value.value_or(""));
    ts.consume();
  }
  _utils::skip_whitespace(ts);

  for (auto& key : _parse_keys(ts))
    stmt->add_key(std::move(key.field), std::move(key.order));

  while (!ts.is_empty()) {
    const Token* token = ts.peek();
    if (token == nullptr) break;
    const std::string word = _utils::token_value_upper(token);
    if (_utils::consume_period(ts)) break;
    if (_utils::is_statement_boundary(*token)) break;
    if (token->type == TokenType::IDENTIFIER && _utils::looks_like_paragraph_boundary(ts)) {
      _utils::warn_paragraph_boundary_swallowed(ts);
      break;
    }
    // In a MERGE this test fails and WITH falls through to the last branch, which drops it. In a
    // SORT, WITH without DUPLICATES is dropped too, and the next word is judged as a clause of its
    // own.
    if (kIsSort && word == "WITH") {
      consume_and_skip(ts);
      if (consume_word_if(ts, "DUPLICATES")) {
        // The enclosing test is an ordinary `if`, whose body is compiled for both node types; `if
        // constexpr` discards this access for MERGE.
        if constexpr (kIsSort) stmt->duplicates_in_order = true;
        consume_word_if(ts, "IN");
        consume_word_if(ts, "ORDER");
      }
    } else if (word == "COLLATING") {
      consume_and_skip(ts);
      consume_word_if(ts, "SEQUENCE");
      consume_word_if(ts, "IS");
      const Token* alphabet = ts.peek();
      if (alphabet != nullptr && alphabet->type != TokenType::PERIOD) {
        stmt->collating_sequence = alphabet->value.to_optional();
        ts.consume();
      }
    } else if (word == "USING") {
      consume_and_skip(ts);
      for (auto& file : _parse_file_list(ts))
        stmt->add_using_file(std::move(file));
    } else if (word == "GIVING") {
      consume_and_skip(ts);
      for (auto& file : _parse_file_list(ts))
        stmt->add_giving_file(std::move(file));
    } else if (kIsSort && word == "INPUT") {
      consume_and_skip(ts);
      if constexpr (kIsSort) {
        parse_procedure_range(ts, [&](std::string name, std::optional<std::string> thru) {
          stmt->set_input_procedure(std::move(name), std::move(thru));
        });
      }
    } else if (word == "OUTPUT") {
      consume_and_skip(ts);
      parse_procedure_range(ts, [&](std::string name, std::optional<std::string> thru) {
        stmt->set_output_procedure(std::move(name), std::move(thru));
      });
    } else {
      // Consuming here also guarantees progress: each pass of the loop either takes a token or
      // leaves the loop.
      consume_and_skip(ts);  // a word without a clause of its own is dropped
    }
  }
  return stmt;
}

}  // namespace

bool SortStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::SORT, "SORT");
}

models::NodePtr SortStatementParser::do_parse(ITokenStream& token_stream) {
  return parse_sort_or_merge<models::SortStatement, true>(token_stream);
}

bool MergeStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::MERGE, "MERGE");
}

// With `false`, the branches for WITH and INPUT can never be entered.
models::NodePtr MergeStatementParser::do_parse(ITokenStream& token_stream) {
  return parse_sort_or_merge<models::MergeStatement, false>(token_stream);
}

}  // namespace ostrevan::parsers::statements
