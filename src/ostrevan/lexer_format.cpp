#include "ostrevan/lexer_format.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "ostrevan/core/text.hpp"

namespace ostrevan::lexer {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The word of `line` at `at` (blanks before it skipped); `at` moves past it.
std::string_view next_word(std::string_view line, std::size_t& at) {
  while (at < line.size() && blank(line[at]))
    ++at;
  const std::size_t begin = at;
  while (at < line.size() && !blank(line[at]))
    ++at;
  return line.substr(begin, at - begin);
}

std::optional<bool> directive_at(std::string_view line, std::size_t from) {
  std::size_t at = from;
  std::string_view word = next_word(line, at);
  if (!word.starts_with(">>")) return std::nullopt;
  word.remove_prefix(2);
  // ">> SOURCE" is the same directive as ">>SOURCE".
  if (word.empty()) word = next_word(line, at);
  if (!core::text::equals_ascii_upper(word, "SOURCE")) return std::nullopt;
  // At most FORMAT and IS before the format's name.
  for (int words = 0; words < 3; ++words) {
    word = next_word(line, at);
    if (word.ends_with('.')) word.remove_suffix(1);
    if (core::text::equals_ascii_upper(word, "FREE")) return true;
    if (core::text::equals_ascii_upper(word, "FIXED")) return false;
    if (!core::text::equals_ascii_upper(word, "FORMAT") &&
        !core::text::equals_ascii_upper(word, "IS"))
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> source_format_directive(std::string_view line) {
  if (line.find(">>") == std::string_view::npos) return std::nullopt;
  if (const auto free = directive_at(line, 0)) return free;
  // After a sequence number, with a blank indicator column (not a comment line).
  constexpr std::size_t kAfterSequenceArea = 7;
  if (line.size() > kAfterSequenceArea && line[kAfterSequenceArea - 1] == ' ')
    return directive_at(line, kAfterSequenceArea);
  return std::nullopt;
}

bool free_format_at(const std::vector<FormatChange>& changes, int line, bool initial) {
  const auto after =
      std::upper_bound(changes.begin(), changes.end(), line,
                       [](int at, const FormatChange& change) { return at < change.line; });
  return after == changes.begin() ? initial : std::prev(after)->free;
}

}  // namespace ostrevan::lexer
