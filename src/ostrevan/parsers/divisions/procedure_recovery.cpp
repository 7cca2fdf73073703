#include "ostrevan/parsers/divisions/procedure_recovery.hpp"

#include <string>

#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::divisions {

namespace _utils = statements::_utils;
using core::exceptions::ParseError;
using lexer::Token;
using lexer::TokenType;

namespace {

bool is_stray_scope_marker(const Token& token, const std::string& word) {
  return token.type == TokenType::ELSE || token.type == TokenType::WHEN ||
         token.type == TokenType::END_IF || token.type == TokenType::END_EVALUATE ||
         token.type == TokenType::END_PERFORM || word == "ELSE" || word == "WHEN" ||
         _utils::SCOPE_TERMINATORS().count(word) != 0;
}

// Where a statement, paragraph or section may begin, or where the division ends.
bool at_resumable_point(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  return token == nullptr || token->type == TokenType::PERIOD ||
         _utils::is_statement_boundary(*token) || is_paragraph_or_section_start(token_stream) ||
         _utils::detail::at_program_or_division_end(token_stream);
}

}  // namespace

void StatementRecoveryHandler::warn_unsupported_statement(const Token* token) {
  if (token == nullptr) return;
  const std::string word = _utils::token_value_upper(*token);
  if (word.empty() || is_stray_scope_marker(*token, word)) return;
  const std::string where = _utils::detail::line_suffix(token);
  core::send_host_warning(
      parser_.current_host(),
      _utils::is_statement_boundary(*token)
          ? "Unsupported statement '" + word + "'" + where +
                " skipped: no parser is registered for this verb"
          : "Unexpected '" + word + "'" + where + " skipped: it does not begin a statement");
}

ParseError StatementRecoveryHandler::wrap_unexpected(const std::exception& exception,
                                                     const Token* token) const {
  if (token == nullptr)
    return ParseError(std::string("Unexpected error while parsing statement: ") + exception.what());
  return ParseError("Unexpected error while parsing statement '" +
                        _utils::token_value_upper(*token) + "'" +
                        _utils::detail::line_suffix(token) + ": " + exception.what(),
                    _utils::token_location(*token));
}

void StatementRecoveryHandler::handle_statement_error(const ParseError& error, const Token* token,
                                                      core::ITokenStream& token_stream) {
  core::IParserHost* host = parser_.current_host();
  if (host != nullptr && host->error_mode() == core::ErrorMode::fail_fast) throw error;

  errors_.push_back(error);
  if (host != nullptr) {
    std::optional<models::SourceLocation> location = error.location();
    if (!location && token != nullptr) location = token->location;
    host->add_error(error.what(), location);
  }

  const Token* cursor = token_stream.peek();
  if (cursor == nullptr) return;
  if (cursor == token || !at_resumable_point(token_stream)) skip_to_next_statement(token_stream);
}

void StatementRecoveryHandler::skip_to_next_statement(core::ITokenStream& token_stream) {
  const Token* first = token_stream.consume();
  if (first == nullptr || first->type == TokenType::PERIOD) return;
  while (const Token* token = token_stream.peek()) {
    if (_utils::is_statement_boundary(*token) || is_paragraph_or_section_start(token_stream) ||
        _utils::detail::at_program_or_division_end(token_stream))
      return;
    token_stream.consume();
    if (token->type == TokenType::PERIOD) return;
  }
}

}  // namespace ostrevan::parsers::divisions
