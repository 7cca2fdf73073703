#pragma once

// Re-flow of lines that run past column 72 after text was replaced or joined.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevan::preprocess::detail {

// Breaks the lines at the given indices (0-based, ascending) that run past column 72, as
// apply_replacing_clauses does; `line_sources` as there.
std::string reflow_lines(std::string_view text, const std::vector<std::size_t>& line_indices,
                         int indicator_position, std::vector<std::size_t>* line_sources);

// One line of a rebuilt text.
struct OutLine {
  std::string text;
  // Index of the input line it comes from.
  std::size_t source = 0;
  bool changed = false;
  // Byte offset in `text` of the quote of a literal continued on the next line, and the
  // code-point column that quote had.
  std::optional<std::size_t> open_quote;
  std::size_t open_quote_column = 0;
};

// A line that runs past column 72 broken into lines that do not: before the word that crosses
// the margin (the rest continues in Area B), or, for a literal or word too long to move, onto
// a '-' continuation line.
std::vector<std::string> reflow_line(std::string line, int indicator_position);

// The lines joined with "\n", a final line end when `final_break`; `line_sources` receives the
// source of each line.
std::string join_out_lines(const std::vector<OutLine>& out, bool final_break,
                           std::vector<std::size_t>* line_sources);

// Whether the last line of `text` has a line end.
bool ends_with_break(std::string_view text);

// Appends 0, 1, ... for each line of `text` to `line_sources`, when given.
void identity_sources(std::string_view text, std::vector<std::size_t>* line_sources);

// Code points of `s`.
std::size_t width_of(std::string_view s);

std::string_view rstrip_blanks(std::string_view s);

}  // namespace ostrevan::preprocess::detail
