#pragma once

// Routines and word sets shared by the statement parsers.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::parsers::statements::_utils {

using WordSet = std::set<std::string, std::less<>>;
using TokenTypeSet = std::set<lexer::TokenType>;

// Upper-case verbs that begin a statement (RETURNING, GIVING, NOT and ON are not among them).
const WordSet& STATEMENT_KEYWORDS();
// Every END-xxx scope terminator, END-CALL included.
const WordSet& SCOPE_TERMINATORS();
// Token types that begin a statement: the lexer's verb types and EXEC blocks.
const TokenTypeSet& STATEMENT_TOKEN_TYPES();

// A set of token types as a table: one lookup per membership test.
class TokenTypeFlags {
 public:
  explicit TokenTypeFlags(const TokenTypeSet& types) {
    for (lexer::TokenType type : types)
      flags_[static_cast<std::size_t>(type)] = true;
  }
  bool contains(lexer::TokenType type) const { return flags_[static_cast<std::size_t>(type)]; }

 private:
  static_assert(sizeof(lexer::TokenType) == 1, "one flag per possible token type");
  std::array<bool, 256> flags_{};
};

// True for the types of STATEMENT_TOKEN_TYPES.
bool is_statement_token_type(lexer::TokenType type);

// The token's location; (0, 0) when it has none.
models::SourceLocation token_location(const lexer::Token& token);
// The same; (0, 0) also for a null token.
models::SourceLocation token_location(const lexer::Token* token);
// The upper-cased text of a word or token, without allocating for keywords and short words.
using lexer::UpperWord;

// True when the token's upper-cased value ("" when it has none) is `upper_word`.
bool value_upper_is(const lexer::Token& token, std::string_view upper_word);

// Membership tests on upper-cased words, without allocating.
bool is_statement_keyword(std::string_view upper_word);
bool is_scope_terminator(std::string_view upper_word);

// The token's value upper-cased; "" when it has none.
std::string token_value_upper(const lexer::Token& token);
// The same; "" also for a null token.
std::string token_value_upper(const lexer::Token* token);
// True when the token is not null and has a non-empty value.
inline bool has_text(const lexer::Token* token) {
  return token != nullptr && token->value && !token->value->empty();
}

// The token at the cursor, or null.
inline const lexer::Token* peek_token(const core::ITokenStream& token_stream) {
  return token_stream.peek();
}

// Moves past white-space tokens. The lexer emits none (blanks, comments and line ends never
// become tokens), so this leaves every token in place, commas included.
void skip_whitespace(core::ITokenStream& token_stream);

// True when the token at the cursor has `type`, or is an IDENTIFIER whose upper-cased value is
// `word`. Consumes nothing.
inline bool matches_keyword(const core::ITokenStream& token_stream, lexer::TokenType type,
                            std::string_view word) {
  const lexer::Token* token = token_stream.peek();
  if (token == nullptr) return false;
  if (token->type == type) return true;
  return token->type == lexer::TokenType::IDENTIFIER && has_text(token) &&
         value_upper_is(*token, word);
}
// The same test; on success the keyword is consumed.
bool try_consume_keyword(core::ITokenStream& token_stream, lexer::TokenType type,
                         std::string_view word);
// Consumes a PERIOD at the cursor; true when there was one.
bool consume_period(core::ITokenStream& token_stream);

// True when the token begins another statement or closes an enclosing one: a verb, an EXEC
// block, ELSE, WHEN or a scope terminator. Clause words (DELIMITED, INTO, WITH, ON, NOT,
// OVERFLOW, TALLYING, USING, GIVING, ...) and operands are not boundaries.
bool is_statement_boundary(const lexer::Token& token);

// True when the cursor stands on what looks like the next paragraph's or section's header: a
// paragraph name followed by a period, or a name followed by SECTION. A paragraph name is an
// IDENTIFIER or an all-digit word that is no reserved word and no known data name of the
// stream's context, stands first on its line and, in fixed format, starts in Area A. A token
// without a location passes the layout tests. Consumes nothing.
bool looks_like_paragraph_boundary(const core::ITokenStream& token_stream);

// Warns the host, through the stream's context, that a statement ran into the header at the
// cursor. Sent once per header and stream, however many loops stop at it.
void warn_paragraph_boundary_swallowed(core::ITokenStream& token_stream);

// Parses a clause body (the statements after ON OVERFLOW, for instance) with the registry the
// stream carries in `_registry`. Stops, leaving the token in the stream, at the end of the
// stream, a word of `stop_words`, a period, NOT, ELSE, WHEN, a scope terminator, a paragraph
// or section header, or the end of the program or division; also stops right after a statement
// that consumed its closing period. A token no parser accepts is skipped (a verb with a warning
// to the host) and the next one tried.
models::StatementList collect_clause_stmts(core::ITokenStream& token_stream,
                                           const WordSet& stop_words);

// When "(" is next, consumes the parenthesised subscript or reference modification (and any
// that directly follow, as in T(I)(1:2)) and appends its text to `parts` as one piece, written
// the way a programmer would: "(I, 1)", "(1:3)", "(I + 1)". Stops early, leaving the token, at a
// period or a statement boundary when a parenthesis is never closed. True when it consumed.
bool consume_optional_subscript(core::ITokenStream& token_stream, std::vector<std::string>& parts);

// The warning `text` about a verb that no parser accepts, at the token's location: code
// unsupported_statement, with the verb as the skipped statements count it (an EXEC block by its
// language, "EXEC SQL") as its argument.
core::Diagnostic unsupported_statement(std::string_view upper_verb, std::string text,
                                       const lexer::Token* token);

// Bounds how deeply bodies parsed through the registry nest (clause bodies, CALL handlers), so
// that machine-generated nesting cannot exhaust the stack. Each kind of body counts its levels
// in a per-thread `depth` of its own; the guard holds one level for its lifetime.
class NestingGuard {
 public:
  static constexpr int kMaxDepth = 200;
  // True when a body at `depth` may not open another level.
  static bool at_limit(int depth) { return depth >= kMaxDepth; }

  explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

// Reports an error through the context (nothing happens without one). Returns, unless the
// context raises: in fail-fast mode it raises ParseError.
void report_parse_error(const std::shared_ptr<core::ParseContext>& context,
                        const std::string& message, std::optional<models::SourceLocation> location);

// Consumes the verb and creates the node (core::create_node) at the verb's location.
// Returns the node and the verb token (null when the stream was empty).
template <class T>
std::pair<std::shared_ptr<T>, const lexer::Token*> create_statement(
    core::ITokenStream& token_stream) {
  const lexer::Token* verb = token_stream.consume();
  return {core::create_node<T>(token_location(verb)), verb};
}

// The parse context attached to the stream (`context`, else `_context`), or null.
std::shared_ptr<core::ParseContext> get_parse_context(const core::ITokenStream& token_stream);

// The last token before the cursor other than white space, or null.
const lexer::Token* previous_meaningful_token(const core::ITokenStream& token_stream);

namespace detail {

// A word that can name a paragraph or section: an IDENTIFIER with a value, or an all-digit
// numeric word, that is no reserved word, statement verb or scope terminator.
bool is_procedure_name_word(const lexer::Token& token);

// The layout part of the header test for the token at the cursor: first on its line and, in
// fixed format, starting in Area A (columns 8 to 11).
bool in_header_position(const core::ITokenStream& token_stream);

// A procedure name at the cursor followed by SECTION.
bool section_header_at_cursor(const core::ITokenStream& token_stream);

// END PROGRAM, END DECLARATIVES, or a division header (IDENTIFICATION, ID, ENVIRONMENT, DATA or
// PROCEDURE followed by DIVISION) at the cursor.
bool at_program_or_division_end(const core::ITokenStream& token_stream);

// True when the token at the cursor begins another statement (is_statement_boundary), or a
// paragraph or section header, or the end of the program or division stands at the cursor;
// false at the end of the stream.
bool ends_skipped_statement(const core::ITokenStream& token_stream);

// The text an operand token contributes: a string literal as written (quotes and prefix kept;
// quoted when the raw text is missing), any other token's value.
std::string source_text(const lexer::Token& token);

// " at line N", or "" when the token has no location or its line is 0.
std::string line_suffix(const lexer::Token* token);
// Appends line_suffix(token) to `out`.
void append_line_suffix(std::string& out, const lexer::Token* token);

}  // namespace detail

}  // namespace ostrevan::parsers::statements::_utils
