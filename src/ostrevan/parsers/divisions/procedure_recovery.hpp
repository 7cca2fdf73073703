#pragma once

// Recovery after a statement that no parser accepts or whose parser failed.

#include <exception>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/base.hpp"

namespace ostrevan::parsers::divisions {

class StatementRecoveryHandler {
 public:
  // Warnings and errors go to the parser's current host, so a host set later takes effect.
  explicit StatementRecoveryHandler(BaseDivisionParser& parser) : parser_(parser) {}

  // Warns that the statement beginning with `token` is skipped for want of a parser. A stray
  // ELSE, WHEN, END-IF, END-EVALUATE, END-PERFORM or END-SEARCH gets warn_stray_terminator's
  // warning; other scope terminators (their statements may have been skipped) and tokens
  // without text get none.
  void warn_unsupported_statement(const lexer::Token* token);
  // Warns that a scope terminator (ELSE, WHEN, END-IF, ...) closes no open statement.
  void warn_stray_terminator(const lexer::Token* token);

  // The ParseError that stands for `exception`, raised while the statement at `token` was
  // parsed. Raises nothing.
  core::exceptions::ParseError wrap_unexpected(const std::exception& exception,
                                               const lexer::Token* token) const;

  // Fail-fast host: raises `error` again. Otherwise records it (with the host, and in errors())
  // and, unless the failed parser left the cursor where a statement, paragraph or section may
  // begin, skips the rest of the statement.
  void handle_statement_error(const core::exceptions::ParseError& error, const lexer::Token* token,
                              core::ITokenStream& token_stream);

  // Consumes the token at the cursor and the rest of its statement: up to and including a
  // period, or up to (not including) the next statement verb, scope terminator, paragraph or
  // section header, or the end of the program or division.
  void skip_to_next_statement(core::ITokenStream& token_stream);

  // The errors recorded in collect-all mode, in order.
  const std::vector<core::exceptions::ParseError>& errors() const { return errors_; }
  // Records `errors` after the ones recorded, as though they had arisen here.
  void append_errors(const std::vector<core::exceptions::ParseError>& errors) {
    errors_.insert(errors_.end(), errors.begin(), errors.end());
  }

 private:
  BaseDivisionParser& parser_;
  std::vector<core::exceptions::ParseError> errors_;
};

}  // namespace ostrevan::parsers::divisions
