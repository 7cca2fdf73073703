#pragma once

// Source format switches: `>>SOURCE [FORMAT] [IS] FREE|FIXED` directive lines.

#include <optional>
#include <string_view>
#include <vector>

namespace ostrevan::lexer {

// From 1-based line `line` of a text on, the text is free-format (`free`) or fixed.
struct FormatChange {
  int line = 1;
  bool free = false;

  friend bool operator==(const FormatChange&, const FormatChange&) = default;
};

// The format that a `>>SOURCE [FORMAT] [IS] FREE|FIXED` directive on `line` (one line without its
// line end) names, true for FREE; absent when the line holds none. The directive is the line's
// first word, or the first word from column 8 on (after a sequence number). Words match in any
// case.
std::optional<bool> source_format_directive(std::string_view line);

// The format of 1-based line `line` under `changes` (ascending by line): that of the last change
// at or before the line, `initial` before the first.
bool free_format_at(const std::vector<FormatChange>& changes, int line, bool initial);

}  // namespace ostrevan::lexer
