/*
 * Filters a token list in place in one forward pass, with a read index and a write index over the
 * same storage. Division headers switch removal on and off, so a list may hold several programs.
 * Inside a PROCEDURE DIVISION each identifier is measured first as a listing-control statement,
 * then as a COPY; a length of 0 means the token stays. Measured statements are skipped whole and
 * leave a warning at their first token.
 */
#include "ostrevan/lexer_listing.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevan::lexer {

namespace {

char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `upper` must already be in upper case, since only the token's side is folded. Comparing sizes
// first keeps the indexing below in range.
bool is_word(const Token& token, std::string_view upper) {
  if (token.type != TokenType::IDENTIFIER || !token.value || token.value->size() != upper.size())
    return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (upper_char((*token.value)[i]) != upper[i]) return false;
  }
  return true;
}

std::string upper_value(const Token& token) {
  std::string out = token.value.value_or("");
  for (char& c : out)
    c = upper_char(c);
  return out;
}

int line_of(const Token& token) {
  return token.location ? token.location->line : 0;
}

bool first_on_line(const TokenList& tokens, std::size_t i) {
  return i == 0 || line_of(tokens[i - 1]) < line_of(tokens[i]) || line_of(tokens[i]) == 0;
}

bool is_division_header(const TokenList& tokens, std::size_t i, std::string_view name) {
  return i + 1 < tokens.size() && is_word(tokens[i], name) && is_word(tokens[i + 1], "DIVISION");
}

// How many tokens the listing-control statement at `i` spans; 0 when none begins there.
std::size_t listing_statement_length(const TokenList& tokens, std::size_t i) {
  const Token& token = tokens[i];
  std::size_t length = 0;
  if (is_word(token, "EJECT") || is_word(token, "SKIP1") || is_word(token, "SKIP2") ||
      is_word(token, "SKIP3")) {
    length = 1;
  } else if (is_word(token, "TITLE") && i + 1 < tokens.size() &&
             tokens[i + 1].type == TokenType::STRING_LITERAL) {
    length = 2;
  }
  // In the middle of a line these words may be ordinary names, so they stay.
  if (length == 0 || !first_on_line(tokens, i)) return 0;
  if (i + length < tokens.size() && tokens[i + length].type == TokenType::PERIOD) ++length;
  return length;
}

// COPY member ... up to and including its period; a verb ends a COPY that has none.
std::size_t copy_statement_length(const TokenList& tokens, std::size_t i) {
  if (!is_word(tokens[i], "COPY")) return 0;
  std::size_t end = i + 1;
  while (end < tokens.size()) {
    const Token& token = tokens[end];
    // The verb is tested before `end` advances and the period after, so a verb survives and a
    // period goes: COPY A . gives 3, COPY A MOVE gives 2. With neither, the span runs to the end
    // of the list.
    if (is_verb(token.type)) break;
    ++end;
    if (token.type == TokenType::PERIOD) break;
  }
  return end - i;
}

}  // namespace

std::vector<core::Diagnostic> drop_listing_control(TokenList& tokens) {
  std::vector<core::Diagnostic> notes;
  bool in_procedure = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < tokens.size();) {
    if (is_division_header(tokens, i, "PROCEDURE")) {
      in_procedure = true;
    } else if (is_division_header(tokens, i, "IDENTIFICATION") ||
               is_division_header(tokens, i, "ID") ||
               (i + 1 < tokens.size() && is_word(tokens[i], "END") &&
                is_word(tokens[i + 1], "PROGRAM"))) {
      in_procedure = false;
    }
    std::size_t length = 0;
    bool copy = false;
    if (in_procedure && tokens[i].type == TokenType::IDENTIFIER) {
      length = listing_statement_length(tokens, i);
      if (length == 0) {
        length = copy_statement_length(tokens, i);
        copy = length != 0;
      }
    }
    if (length == 0) {
      // Until something is dropped both indexes are equal, and the test avoids moving a token onto
      // itself.
      if (kept != i) tokens[kept] = std::move(tokens[i]);
      ++kept;
      ++i;
      continue;
    }
    const Token& first = tokens[i];
    const core::SourceLocation where = first.location.value_or(core::SourceLocation());
    std::string message;
    if (copy) {
      // COPY directly before a verb or the list's end has length 1, so the length test also guards
      // the access to `i + 1`.
      const bool named =
          length > 1 && tokens[i + 1].value && tokens[i + 1].type != TokenType::PERIOD;
      message = "COPY " +
                (named ? std::string(*tokens[i + 1].value) : std::string("without a member name")) +
                " is not expanded; dropped from the PROCEDURE DIVISION";
    } else {
      message = "Listing control " + upper_value(first) + " dropped: it is not a statement";
    }
    notes.push_back(core::Diagnostic::warning(core::DiagnosticCode::listing_control,
                                              std::move(message), where));
    i += length;
  }
  // Cuts off the leftover slots behind the last kept token.
  tokens.resize(kept);
  return notes;
}

}  // namespace ostrevan::lexer
