/*
 * Recognizes options lines in the token list, splits their text into single options and holds
 * these until a program claims them. Several lines may be read before one take(), which hands over
 * their options together in reading order and leaves the holder ready for the next program. When
 * no program follows, take_unused() turns the same options into a warning placed at the first of
 * those lines.
 */
#include "ostrevan/parsers/compiler_options.hpp"

#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"

namespace ostrevan::parsers {

using lexer::Token;
using lexer::TokenType;

// The word alone is not enough, since it could be an ordinary name: a COMMENT_ENTRY must follow it
// on the same line.
bool starts_compiler_options(const std::vector<Token>& tokens, std::size_t index) {
  if (index + 1 >= tokens.size()) return false;
  const Token& word = tokens[index];
  const Token& options = tokens[index + 1];
  if (word.type != TokenType::IDENTIFIER || !word.value ||
      options.type != TokenType::COMMENT_ENTRY || !word.location || !options.location ||
      word.location->line != options.location->line) {
    return false;
  }
  return core::text::equals_ascii_upper(*word.value, "CBL") ||
         core::text::equals_ascii_upper(*word.value, "PROCESS");
}

// Quotes and parentheses stay in the option's text; only separators at depth 0 are dropped.
// "LIB,,OPT(2,3)" gives "LIB" and "OPT(2,3)": the second comma meets an empty option and adds
// nothing, the third stands at depth 1.
std::vector<std::string> split_compiler_options(std::string_view text) {
  std::vector<std::string> options;
  std::string option;
  int depth = 0;
  char quote = 0;
  for (const char c : text) {
    // Inside a literal only the quote that opened it counts. A doubled quote closes and reopens it
    // at once, and an unclosed one keeps the rest of the text in a single option.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      // An unmatched ')' does not come here: it is kept as a plain character, so depth never falls
      // below 0.
      --depth;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t')) {
      if (!option.empty()) options.push_back(std::move(option));
      option.clear();
      continue;
    }
    option.push_back(c);
  }
  if (!option.empty()) options.push_back(std::move(option));
  return options;
}

void PendingCompilerOptions::read(core::ITokenStream& token_stream) {
  const Token* word = token_stream.consume();
  const Token* options = token_stream.consume();
  if (!first_line_) {
    first_line_ = word != nullptr && word->location ? word->location->line : 0;
    first_location_ = word != nullptr ? word->location : std::nullopt;
  }
  if (options == nullptr) return;
  for (std::string& option : split_compiler_options(options->value.value_or("")))
    options_.push_back(std::move(option));
}

nlohmann::ordered_json PendingCompilerOptions::take() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::string& option : options_)
    out.push_back(std::move(option));
  options_.clear();
  first_line_.reset();
  first_location_.reset();
  return out;
}

core::Diagnostic PendingCompilerOptions::take_unused() {
  // Both are copied before take(), which resets them.
  const int line = first_line_.value_or(0);
  const std::optional<core::SourceLocation> where = first_location_;
  // The dump is compact, and invalid UTF-8 in an option is replaced; the default error handler
  // would throw here.
  std::string text =
      fmt::format("Compiler options at line {} precede no program: {}", line,
                  take().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return core::Diagnostic::warning(core::DiagnosticCode::program_structure, std::move(text), where);
}

}  // namespace ostrevan::parsers
