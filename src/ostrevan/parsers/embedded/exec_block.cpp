/*
 * Routes an EXEC block to the SQL, CICS or DLI reader by the first word of its text.
 * ExecStatementParser accepts a token through is_known_exec_block, then consumes it and lets
 * parse_exec_block build the node.
 */
#include "ostrevan/parsers/embedded/exec_block.hpp"

#include <string>

#include "ostrevan/core/text.hpp"
#include "ostrevan/parsers/embedded/commands.hpp"
#include "ostrevan/parsers/embedded/sql.hpp"

namespace ostrevan::parsers::embedded {

namespace {

// The language word's length in `block_text`.
std::size_t language_length(std::string_view block_text) {
  // A space ends the word; text without one is the language word entirely, and text starting with
  // one has an empty language.
  std::size_t end = 0;
  while (end < block_text.size() && block_text[end] != ' ')
    ++end;
  return end;
}

}  // namespace

std::string exec_language(std::string_view block_text) {
  return core::text::ascii_upper(block_text.substr(0, language_length(block_text)));
}

models::NodePtr parse_exec_block(std::string_view block_text,
                                 std::optional<models::SourceLocation> location) {
  const std::string language = exec_language(block_text);
  // Copies the remainder, since the readers take ownership of their text.
  std::string text(core::text::strip(block_text.substr(language_length(block_text))));
  if (language == "SQL") return parse_sql(std::move(text), location);
  if (language == "CICS") return parse_cics(std::move(text), location);
  if (language == "DLI") return parse_dli(std::move(text), location);
  return nullptr;
}

bool is_known_exec_block(const lexer::Token& token) {
  if (token.type != lexer::TokenType::EXEC_BLOCK || !token.value) return false;
  const std::string language = exec_language(*token.value);
  // Must list the same languages as parse_exec_block; otherwise a matched block would yield a null
  // node.
  return language == "SQL" || language == "CICS" || language == "DLI";
}

bool ExecStatementParser::matches(const core::ITokenStream& token_stream) const {
  const lexer::Token* token = token_stream.peek();
  return token != nullptr && is_known_exec_block(*token);
}

models::NodePtr ExecStatementParser::do_parse(core::ITokenStream& token_stream) {
  // Relies on matches() having accepted the token at the cursor, since `block` is used without a
  // null check.
  const lexer::Token* block = token_stream.consume();
  models::NodePtr node = parse_exec_block(block->value.value_or(""), block->location);
  if (const lexer::Token* next = token_stream.peek();
      next != nullptr && next->type == lexer::TokenType::PERIOD)
    token_stream.consume();
  return node;
}

}  // namespace ostrevan::parsers::embedded
