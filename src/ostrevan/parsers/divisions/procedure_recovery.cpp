/*
 * Keeps a division's parse going past statements that fail or that no parser accepts: it words the
 * diagnostic, sends it to the host and, after a failure, moves the cursor to where parsing can
 * resume. The host is asked of the owning parser at each call, so a changed host takes effect at
 * once. Failures are also kept in a list, which the chunked parse carries over from each chunk it
 * keeps. The warning functions leave the cursor alone.
 */
#include "ostrevan/parsers/divisions/procedure_recovery.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::divisions {

namespace _utils = statements::_utils;
using core::exceptions::ParseError;
using lexer::Token;
using lexer::TokenType;

namespace {

// Tests the type as well as the word, so a marker counts whether or not the lexer gave it a token
// type of its own.
bool is_stray_scope_marker(const Token& token, std::string_view word) {
  return token.type == TokenType::ELSE || token.type == TokenType::WHEN ||
         token.type == TokenType::END_IF || token.type == TokenType::END_EVALUATE ||
         token.type == TokenType::END_PERFORM || word == "ELSE" || word == "WHEN" ||
         _utils::is_scope_terminator(word);
}

// ELSE, WHEN and the terminators of the statements with bodies that have parsers.
bool closes_parsed_statement(std::string_view word) {
  return word == "ELSE" || word == "WHEN" || word == "END-IF" || word == "END-EVALUATE" ||
         word == "END-PERFORM" || word == "END-SEARCH";
}

// Where a statement, paragraph or section may begin, or where the division ends.
bool at_resumable_point(const core::ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  return token == nullptr || token->type == TokenType::PERIOD ||
         _utils::detail::ends_skipped_statement(token_stream);
}

}  // namespace

void StatementRecoveryHandler::warn_stray_terminator(const Token* token) {
  core::IParserHost* host = parser_.current_host();
  if (token == nullptr || host == nullptr || !host->has_add_warning()) return;
  std::string text = "Stray '" + _utils::token_value_upper(*token) + "'";
  _utils::detail::append_line_suffix(text, token);
  text += " skipped: it closes no open statement";
  core::send_host_diagnostic(host, core::Diagnostic::warning(core::DiagnosticCode::parser_warning,
                                                             std::move(text), token->location));
}

void StatementRecoveryHandler::warn_unsupported_statement(const Token* token) {
  if (token == nullptr) return;
  const _utils::UpperWord word(*token);
  if (word.empty()) return;
  // Markers leave before the verb test, so that a lone END-IF is reported as closing nothing, not
  // as an unsupported verb.
  if (is_stray_scope_marker(*token, word.view())) {
    // Terminators of verbs without a parser are left alone: their statement was skipped.
    if (closes_parsed_statement(word.view())) warn_stray_terminator(token);
    return;
  }
  core::IParserHost* host = parser_.current_host();
  if (host == nullptr || !host->has_add_warning()) return;
  constexpr std::string_view kVerbHead = "Unsupported statement '";
  constexpr std::string_view kVerbTail = " skipped: no parser is registered for this verb";
  constexpr std::string_view kOtherHead = "Unexpected '";
  constexpr std::string_view kOtherTail = " skipped: it does not begin a statement";
  const bool verb = _utils::is_statement_boundary(*token);
  const std::string_view head = verb ? kVerbHead : kOtherHead;
  const std::string_view tail = verb ? kVerbTail : kOtherTail;
  std::string text;
  constexpr std::size_t kLineSuffixRoom = 24;  // " at line " and the digits of an int
  // The 1 is the closing quote; the opening one is in the head. A six-letter verb reserves 23 + 6
  // + 1 + 24 + 47 = 101 characters.
  text.reserve(head.size() + word.view().size() + 1 + kLineSuffixRoom + tail.size());
  text.append(head).append(word.view()).push_back('\'');
  _utils::detail::append_line_suffix(text, token);
  text.append(tail);
  if (verb) {
    core::send_host_diagnostic(host,
                               _utils::unsupported_statement(word.view(), std::move(text), token));
  } else {
    core::send_host_diagnostic(
        host, core::Diagnostic::warning(core::DiagnosticCode::unexpected_word, std::move(text),
                                        token->location));
  }
}

// Only builds the error: nothing is recorded or reported until it reaches handle_statement_error.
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
  // Thrown before the error is recorded or reported, and with the cursor left where the
  // statement's parser stopped.
  if (host != nullptr && host->error_mode() == core::ErrorMode::fail_fast) throw error;

  errors_.push_back(error);
  if (host != nullptr) {
    std::optional<models::SourceLocation> location = error.location();
    // The error's own location wins; the statement's first token stands in when it has none.
    if (!location && token != nullptr) location = token->location;
    host->add_error(error.what(), location);
  }

  const Token* cursor = token_stream.peek();
  if (cursor == nullptr) return;
  // An unmoved cursor forces a skip even at a resumable point: the failed verb is one itself, and
  // staying would parse it again without end. Otherwise a cursor already at a period or the next
  // statement stays, so that statement is not lost.
  if (cursor == token || !at_resumable_point(token_stream)) skip_to_next_statement(token_stream);
}

// The first token goes unconditionally, which guarantees progress. After that a period is
// consumed, but a boundary stays at the cursor: "X A B. MOVE" and "X A B MOVE" both stop at MOVE.
void StatementRecoveryHandler::skip_to_next_statement(core::ITokenStream& token_stream) {
  const Token* first = token_stream.consume();
  if (first == nullptr || first->type == TokenType::PERIOD) return;
  while (const Token* token = token_stream.peek()) {
    if (_utils::detail::ends_skipped_statement(token_stream)) return;
    token_stream.consume();
    // Reads the token after consuming it, so the stream must keep consumed tokens alive.
    if (token->type == TokenType::PERIOD) return;
  }
}

}  // namespace ostrevan::parsers::divisions
