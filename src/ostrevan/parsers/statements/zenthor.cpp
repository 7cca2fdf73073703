#include "ostrevan/parsers/statements/zenthor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

// "I-O" is not in the set: every mode test asks for membership first, then compares with it.
const std::unordered_set<std::string>& OPEN_MODES() {  // NOLINT(bugprone-reserved-identifier)
  static const std::unordered_set<std::string> modes = {"INPUT", "OUTPUT", "EXTEND"};
  return modes;
}

bool is_mode_word(const std::string& word) {
  return OPEN_MODES().count(word) != 0 || word == "I-O";
}

bool is_identifier_word(const Token* token, std::string_view word) {
  return token != nullptr && token->type == TokenType::IDENTIFIER && _utils::has_text(token) &&
         _utils::token_value_upper(token) == word;
}

bool is_with(const Token* token) {
  return token != nullptr && (token->type == TokenType::WITH || is_identifier_word(token, "WITH"));
}

void consume_tokens(ITokenStream& ts, int count) {
  for (int i = 0; i < count; ++i)
    ts.consume();
  _utils::skip_whitespace(ts);
}

// A file option at the cursor ("REVERSED", "NO REWIND", "WITH NO REWIND", "WITH LOCK",
// "WITH REPOSITION"): the number of its tokens and the option it names (empty for
// REPOSITION), or 0 when none stands there.
struct FileOption {
  int tokens = 0;
  std::string option;
};

FileOption file_option_at(ITokenStream& ts) {
  const Token* first = ts.peek();
  const std::size_t skip = is_with(first) ? 1 : 0;
  const Token* word = ts.peek(skip);
  const Token* after = ts.peek(skip + 1);
  const int taken = static_cast<int>(skip);
  if (is_identifier_word(word, "NO") && is_identifier_word(after, "REWIND"))
    return {taken + 2, "NO REWIND"};
  if (skip == 1 && is_identifier_word(word, "LOCK")) return {2, "LOCK"};
  if (skip == 1 && is_identifier_word(word, "REPOSITION")) return {2, ""};
  if (skip == 0 && is_identifier_word(word, "REVERSED")) return {1, "REVERSED"};
  return {};
}

}  // namespace

bool OpenStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::OPEN, "OPEN");
}

models::NodePtr OpenStatementParser::do_parse(ITokenStream& token_stream) {
  const auto stmt = _utils::create_statement<models::IOOpenStatement>(token_stream).first;
  _utils::skip_whitespace(token_stream);
  std::optional<std::string> mode;

  if (const Token* first = token_stream.peek();
      first != nullptr && first->type == TokenType::IDENTIFIER && _utils::has_text(first) &&
      is_mode_word(_utils::token_value_upper(first))) {
    mode = _utils::token_value_upper(first);
    stmt->set_open_mode(*mode);
    consume_tokens(token_stream, 1);
  }

  while (!token_stream.is_empty()) {
    const Token* token = token_stream.peek();
    if (token == nullptr || token->type == TokenType::PERIOD) break;
    if (token->type == TokenType::COMMA) {
      consume_tokens(token_stream, 1);
      continue;
    }
    // Options belong to the file before them; the list goes on after them.
    if (const FileOption option = file_option_at(token_stream); option.tokens > 0) {
      if (option.option.empty()) {
        stmt->set_reposition(true);
      } else {
        stmt->add_file_option(option.option);
      }
      consume_tokens(token_stream, option.tokens);
      continue;
    }
    if (is_with(token)) break;
    if (token->type != TokenType::IDENTIFIER || !_utils::has_text(token)) break;
    const std::string word = _utils::token_value_upper(token);
    if (is_mode_word(word)) {
      mode = word;
      consume_tokens(token_stream, 1);
      continue;
    }
    if (word == "REPOSITION") {
      stmt->set_reposition(true);
      consume_tokens(token_stream, 1);
      continue;
    }
    if (_utils::is_statement_boundary(*token)) break;
    if (_utils::looks_like_paragraph_boundary(token_stream)) {
      _utils::warn_paragraph_boundary_swallowed(token_stream);
      break;
    }
    stmt->add_file(std::string(*token->value), mode);
    consume_tokens(token_stream, 1);
  }

  // A WITH that no known option follows is consumed; what follows it stays.
  _utils::try_consume_keyword(token_stream, TokenType::WITH, "WITH");
  if (const Token* end = token_stream.peek(); end != nullptr && end->type == TokenType::PERIOD) {
    token_stream.consume();
  }
  return stmt;
}

}  // namespace ostrevan::parsers::statements
