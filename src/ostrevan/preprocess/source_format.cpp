/*
 * Tracks which stretches of a text are free or fixed format and lets stripping and replacement
 * treat each stretch by its own rules. A format history is a list of runs, each giving the 0-based
 * line where a format begins; an empty list means the initial format holds throughout. Directive
 * lines become runs, runs become byte and line regions, and each region is processed apart and
 * joined to the output. Since that can change the line count, the runs are rebuilt in output line
 * numbers and replace the caller's.
 */
#include "ostrevan/preprocess/source_format.hpp"

#include <algorithm>

#include "ostrevan/lexer_format.hpp"
#include "ostrevan/preprocess/reference_format.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;

std::optional<bool> declared_source_format(std::string_view text) {
  if (text.find(">>") == std::string_view::npos) return std::nullopt;
  for (const lines::Line& line : lines::each_line(text)) {
    // Tests whether a directive was recognised, not its value: a FIXED directive yields an engaged
    // optional holding false and also ends the search.
    if (const auto free = lexer::source_format_directive(lines::content_of(text, line)))
      return free;
  }
  return std::nullopt;
}

namespace detail {

std::vector<FormatRun> directive_runs(std::string_view text, bool initial) {
  std::vector<FormatRun> runs;
  if (text.find(">>") == std::string_view::npos) return runs;
  std::size_t number = 0;
  for (const lines::Line& line : lines::each_line(text)) {
    if (const auto free = lexer::source_format_directive(lines::content_of(text, line))) {
      if (runs.empty()) runs.push_back({0, initial});
      append_runs(runs, {{number, *free}}, 0);
    }
    ++number;
  }
  return runs;
}

void blank_source_directives(std::string& text) {
  if (text.find(">>") == std::string::npos) return;
  for (const lines::Line& line : lines::each_line(text)) {
    if (lexer::source_format_directive(lines::content_of(text, line))) {
      // Overwriting in place keeps the text's length, so the line offsets being iterated, and
      // those of later regions, stay valid.
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(line.begin),
                text.begin() + static_cast<std::ptrdiff_t>(line.content_end), ' ');
    }
  }
}

bool free_at(const std::vector<FormatRun>& runs, std::size_t line, bool initial) {
  const auto after =
      std::upper_bound(runs.begin(), runs.end(), line,
                       [](std::size_t at, const FormatRun& run) { return at < run.line; });
  return after == runs.begin() ? initial : std::prev(after)->free;
}

std::vector<FormatRun> remap_runs(const std::vector<FormatRun>& runs,
                                  const std::vector<std::size_t>& sources, bool initial) {
  std::vector<FormatRun> out;
  if (runs.empty()) return out;
  for (std::size_t i = 0; i < sources.size(); ++i)
    append_runs(out, {{i, free_at(runs, sources[i], initial)}}, 0);
  return out;
}

void append_runs(std::vector<FormatRun>& into, const std::vector<FormatRun>& runs,
                 std::size_t offset) {
  for (const FormatRun& run : runs) {
    const FormatRun shifted{run.line + offset, run.free};
    // A later run at the same line wins, as when a region produced no output lines. The overwrite
    // may make it equal its predecessor: fixed at 0, free at 5, then fixed at 5 leaves only fixed
    // at 0.
    if (!into.empty() && into.back().line == shifted.line) {
      into.back().free = shifted.free;
      if (into.size() > 1 && into[into.size() - 2].free == shifted.free) into.pop_back();
    } else if (into.empty() || into.back().free != shifted.free) {
      into.push_back(shifted);
    }
  }
}

std::vector<FormatRegion> format_regions(std::string_view text, const std::vector<FormatRun>& runs,
                                         bool initial) {
  std::vector<FormatRegion> regions;
  std::size_t number = 0;
  for (const lines::Line& line : lines::each_line(text)) {
    const bool free = free_at(runs, number, initial);
    if (regions.empty() || regions.back().free != free) {
      regions.push_back({line.begin, line.begin, number, 0, free});
    }
    regions.back().end = line.next;
    ++regions.back().line_count;
    ++number;
  }
  return regions;
}

std::string strip_by_format(std::string_view text, bool initial, std::vector<FormatRun>& runs,
                            std::vector<std::int64_t>& numbers) {
  std::string blanked(text);
  blank_source_directives(blanked);
  const std::string_view all = blanked;
  std::string out;
  std::vector<FormatRun> out_runs;
  numbers.clear();
  for (const FormatRegion& region : format_regions(all, runs, initial)) {
    const std::string_view part = all.substr(region.begin, region.end - region.begin);
    // Must precede the pushes below, while the size of numbers is still the index of this region's
    // first output line.
    append_runs(out_runs, {{numbers.size(), region.free}}, 0);
    const auto first = static_cast<std::int64_t>(region.first_line);
    if (region.free) {
      out.append(part);
      for (std::size_t i = 0; i < region.line_count; ++i)
        numbers.push_back(first + static_cast<std::int64_t>(i) + 1);
    } else {
      std::vector<std::int64_t> kept;
      out += strip_comments_and_sequence_area(part, &kept);
      for (const std::int64_t number : kept)
        numbers.push_back(number + first);
    }
  }
  runs = std::move(out_runs);
  return out;
}

std::string replace_by_format(std::string_view text, const std::vector<ReplacingClause>& clauses,
                              std::vector<FormatRun>& runs, bool initial,
                              std::vector<std::size_t>& sources, const SizeLimit* limit) {
  std::string out;
  std::vector<FormatRun> out_runs;
  sources.clear();
  for (const FormatRegion& region : format_regions(text, runs, initial)) {
    std::vector<std::size_t> part_sources;
    // Each region is matched separately, so no match can span a format switch.
    out += apply_replacing_clauses(text.substr(region.begin, region.end - region.begin), clauses,
                                   region.free ? -1 : 0, &part_sources, limit);
    append_runs(out_runs, {{sources.size(), region.free}}, 0);
    for (const std::size_t source : part_sources)
      sources.push_back(source + region.first_line);
  }
  runs = std::move(out_runs);
  return out;
}

}  // namespace detail

}  // namespace ostrevan::preprocess
