#pragma once

// Source format switches in copybook expansion: the `>>SOURCE [FORMAT] [IS] FREE|FIXED`
// directive lines of a text and the format of each of its lines.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/replacing.hpp"

namespace ostrevan::preprocess {

// The format that a `>>SOURCE [FORMAT] [IS] FREE|FIXED` directive of `text` names (true: free),
// the first one found; absent when there is none.
std::optional<bool> declared_source_format(std::string_view text);

namespace detail {

// The runs of `text`, which starts in `initial`: each directive line starts a run of the format
// it names (the directive line holds no code). Empty when the text has no directive.
std::vector<FormatRun> directive_runs(std::string_view text, bool initial);

// Blanks each `>>SOURCE` directive line of `text` (its line end kept).
void blank_source_directives(std::string& text);

// The format of 0-based line `line` under `runs`, `initial` before the first run.
bool free_at(const std::vector<FormatRun>& runs, std::size_t line, bool initial);

// `runs` of a text whose lines were rebuilt: output line i came from line `sources[i]`.
std::vector<FormatRun> remap_runs(const std::vector<FormatRun>& runs,
                                  const std::vector<std::size_t>& sources, bool initial);

// Appends `runs` shifted down by `offset` lines, merging a run with the one before it when they
// name the same format.
void append_runs(std::vector<FormatRun>& into, const std::vector<FormatRun>& runs,
                 std::size_t offset);

// A text with format switches (`runs`, starting in `initial`) made ready as a copybook is:
// directive lines blanked, comment lines and sequence area removed from its fixed-format
// stretches, the free-format ones as they are. `numbers` receives the line of the text that each
// line of the result is; `runs` become those of the result.
std::string strip_by_format(std::string_view text, bool initial, std::vector<FormatRun>& runs,
                            std::vector<std::int64_t>& numbers);

// apply_replacing_clauses on a text with format switches (`runs`, starting in `initial`): each
// stretch of one format with its own indicator position. `sources` as there; `runs` become those
// of the result.
std::string replace_by_format(std::string_view text, const std::vector<ReplacingClause>& clauses,
                              std::vector<FormatRun>& runs, bool initial,
                              std::vector<std::size_t>& sources, const SizeLimit* limit);

// One stretch of lines of one format: bytes [begin, end) of the text, lines [first_line,
// first_line + line_count).
struct FormatRegion {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t first_line = 0;
  std::size_t line_count = 0;
  bool free = false;
};

// The regions of `text` under `runs` (non-empty), in order; a run past the last line is left out.
std::vector<FormatRegion> format_regions(std::string_view text, const std::vector<FormatRun>& runs,
                                         bool initial);

}  // namespace detail

}  // namespace ostrevan::preprocess
