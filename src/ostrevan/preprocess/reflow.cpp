#include "ostrevan/preprocess/reflow.hpp"

#include <cctype>
#include <utility>

#include "ostrevan/preprocess/reference_format.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/text_words.hpp"

namespace ostrevan::preprocess::detail {

using words::is_blank;

namespace {

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

// A run of non-blank characters of one line, literals (blanks included) inside it.
struct Chunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool comment = false;
};

struct LineLayout {
  std::size_t code_begin = 0;
  // The line continues a literal: its program text starts inside one, at this quote.
  std::optional<std::size_t> continued_quote;
  std::vector<Chunk> chunks;
};

// Where the chunk that goes on at `i` ends: at the next blank outside a literal (doubled quotes
// stay inside it) or at the end of the line. `in_literal` tells whether `i` is inside one.
std::size_t chunk_end(std::string_view s, std::size_t i, bool in_literal, char quote) {
  while (i < s.size()) {
    const char c = s[i];
    if (in_literal) {
      if (c == quote) {
        if (i + 1 < s.size() && s[i + 1] == quote) {
          i += 2;
          continue;
        }
        in_literal = false;
      }
      ++i;
      continue;
    }
    if (is_blank(c)) break;
    if (is_quote(c)) {
      in_literal = true;
      quote = c;
    }
    ++i;
  }
  return i;
}

LineLayout layout_of(std::string_view s, int indicator_position) {
  LineLayout layout;
  const std::size_t at =
      lines::advance_codepoints(s, 0, s.size(), static_cast<std::size_t>(indicator_position));
  if (at >= s.size()) {
    layout.code_begin = s.size();
    return layout;
  }
  const bool continuation = s[at] == '-';
  std::size_t i = lines::advance_codepoints(s, at, s.size(), 1);
  layout.code_begin = i;
  if (continuation) {
    std::size_t k = i;
    while (k < s.size() && is_blank(s[k]))
      ++k;
    if (k < s.size() && is_quote(s[k])) {
      layout.continued_quote = k;
      Chunk chunk{k, k, false};
      // The continued literal starts the first chunk.
      i = chunk_end(s, k + 1, true, s[k]);
      chunk.end = i;
      layout.chunks.push_back(chunk);
    }
  }
  while (i < s.size()) {
    if (is_blank(s[i])) {
      ++i;
      continue;
    }
    Chunk chunk{i, i, false};
    if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '>') {
      chunk.end = s.size();
      chunk.comment = true;
      layout.chunks.push_back(chunk);
      break;
    }
    i = chunk_end(s, i, false, '"');
    chunk.end = i;
    layout.chunks.push_back(chunk);
  }
  return layout;
}

struct CutPoint {
  std::size_t at = 0;
  bool in_literal = false;
  char quote = '"';
};

// Where to split a chunk that crosses byte `limit` (chunk.begin < limit < chunk.end) so that
// the first part ends at the margin. Inside a literal the cut never separates a doubled quote;
// outside one it never falls right before a literal's opening quote. Absent when the only
// such place is the chunk's start.
std::optional<CutPoint> cut_in_chunk(std::string_view s, const Chunk& chunk, bool starts_in_literal,
                                     std::size_t limit) {
  bool in_literal = starts_in_literal;
  char quote = starts_in_literal ? s[chunk.begin] : '"';
  std::size_t cut = limit;
  std::size_t i = starts_in_literal ? chunk.begin + 1 : chunk.begin;
  while (i < limit) {
    const char c = s[i];
    if (in_literal) {
      if (c == quote) {
        if (i + 1 < chunk.end && s[i + 1] == quote) {
          if (i + 1 == limit) cut = i;
          i += 2;
          continue;
        }
        in_literal = false;
      }
      ++i;
      continue;
    }
    if (is_quote(c)) {
      in_literal = true;
      quote = c;
    }
    ++i;
  }
  if (in_literal || cut < limit) return CutPoint{cut, true, quote};
  if (!is_quote(s[limit])) return CutPoint{limit, false, quote};
  std::size_t k = limit;
  while (k > chunk.begin && limit - k < 2 &&
         std::isalpha(static_cast<unsigned char>(s[k - 1])) != 0) {
    --k;
  }
  if (k == chunk.begin) return std::nullopt;
  return CutPoint{k, false, quote};
}

}  // namespace

std::size_t width_of(std::string_view s) {
  return lines::codepoint_count(s, 0, s.size());
}

std::string_view rstrip_blanks(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && is_blank(s[end - 1]))
    --end;
  return s.substr(0, end);
}

namespace {

// The line still to break: `head` followed by line[pos...]. Only a window of it is looked at
// in each step, so that breaking a long line costs time in proportion to its length.
class RemainingLine {
 public:
  explicit RemainingLine(std::string_view line) : line_(line) {}

  // head + the text from pos on, up to `columns` code points of it (more when the window would
  // end inside a run of blanks: then it covers the run and `columns` code points after it).
  // `truncated` tells whether text was left out.
  std::string window(std::size_t columns, bool& truncated) const {
    std::size_t end = lines::advance_codepoints(line_, pos_, line_.size(), columns);
    if (end < line_.size() && is_blank(line_[end])) {
      std::size_t next = end;
      while (next < line_.size() && is_blank(line_[next]))
        ++next;
      end = lines::advance_codepoints(line_, next, line_.size(), columns);
    }
    truncated = end < line_.size();
    std::string out = head_;
    out.append(line_.substr(pos_, end - pos_));
    return out;
  }

  // Goes on from byte `at` of the last window, with `prefix` in front.
  void restart(std::size_t at, std::string prefix) {
    if (at < head_.size()) {
      prefix.append(head_, at, std::string::npos);
    } else {
      pos_ += at - head_.size();
    }
    head_ = std::move(prefix);
  }

  std::string rest() const {
    std::string out = head_;
    out.append(line_.substr(pos_));
    return out;
  }

 private:
  std::string_view line_;
  std::string head_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> reflow_line(std::string line, int indicator_position) {
  const std::size_t ip = static_cast<std::size_t>(indicator_position);
  const std::size_t margin = ip + lines::kLineColumns;
  const std::string area_b_indent = std::string(ip, ' ') + "     ";
  const std::string continuation_indent = std::string(ip, ' ') + "-    ";
  // Enough of the line to place every chunk that the margin cuts, and to tell a chunk too
  // wide for a line of its own.
  const std::size_t window_columns = 2 * margin + 2;
  std::vector<std::string> result;
  RemainingLine remaining(line);
  // Every step but a final one emits a line; the bound only guards against a state that
  // repeats.
  const std::size_t steps = 2 * line.size() + 16;
  for (std::size_t step = 0; step < steps; ++step) {
    bool truncated = false;
    const std::string s = remaining.window(window_columns, truncated);
    if (!truncated && width_of(s) <= margin) break;
    const LineLayout layout = layout_of(s, indicator_position);
    const std::size_t limit = lines::advance_codepoints(s, 0, s.size(), margin);
    // The first chunk that does not end within the margin.
    std::size_t k = 0;
    while (k < layout.chunks.size() && layout.chunks[k].end <= limit)
      ++k;
    if (k == layout.chunks.size()) {
      result.push_back(s.substr(0, limit));  // only blanks run past the margin
      return result;
    }
    const Chunk& crossing = layout.chunks[k];
    const std::size_t chunk_width = lines::codepoint_count(s, crossing.begin, crossing.end);
    const bool fits_on_new_line = chunk_width + ip + 5 <= margin;
    std::optional<CutPoint> cut;
    if (!crossing.comment && crossing.begin < limit && (k == 0 || !fits_on_new_line)) {
      cut = cut_in_chunk(s, crossing, k == 0 && layout.continued_quote.has_value(), limit);
    }
    if (cut) {
      result.push_back(s.substr(0, cut->at));
      std::string prefix = continuation_indent;
      if (cut->in_literal) prefix += cut->quote;
      remaining.restart(cut->at, std::move(prefix));
      continue;
    }
    if (k > 0) {
      std::string_view first = rstrip_blanks(std::string_view(s).substr(0, crossing.begin));
      while (width_of(first) > margin && !first.empty() &&
             (first.back() == ',' || first.back() == ';')) {
        first = rstrip_blanks(first.substr(0, first.size() - 1));
      }
      result.emplace_back(first);
      remaining.restart(crossing.begin, area_b_indent);
      continue;
    }
    // The first chunk itself starts too far right: move it to Area B.
    if (crossing.comment || lines::codepoint_count(s, 0, crossing.begin) <= ip + 5) break;
    remaining.restart(crossing.begin, area_b_indent);
  }
  result.push_back(remaining.rest());
  return result;
}

std::string join_out_lines(const std::vector<OutLine>& out, bool final_break,
                           std::vector<std::size_t>* line_sources) {
  std::string result;
  std::size_t total = 0;
  for (const auto& line : out)
    total += line.text.size() + 1;
  result.reserve(total);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '\n';
    result += out[i].text;
    if (line_sources != nullptr) line_sources->push_back(out[i].source);
  }
  if (final_break && !out.empty()) result += '\n';
  return result;
}

bool ends_with_break(std::string_view text) {
  if (text.empty()) return false;
  lines::Line last;
  for (const lines::Line& line : lines::each_line(text))
    last = line;
  return last.next > last.content_end;
}

void identity_sources(std::string_view text, std::vector<std::size_t>* line_sources) {
  if (line_sources == nullptr) return;
  const std::size_t count = detail::count_lines(text);
  for (std::size_t i = 0; i < count; ++i)
    line_sources->push_back(i);
}

std::string reflow_lines(std::string_view text, const std::vector<std::size_t>& line_indices,
                         int indicator_position, std::vector<std::size_t>* line_sources) {
  indicator_position = std::max(indicator_position, 0);
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  std::vector<OutLine> out;
  std::size_t index = 0;
  std::size_t next_target = 0;
  bool any = false;
  for (const lines::Line& line : lines::each_line(text)) {
    std::string content(lines::content_of(text, line));
    while (next_target < line_indices.size() && line_indices[next_target] < index)
      ++next_target;
    const bool target = next_target < line_indices.size() && line_indices[next_target] == index;
    if (target && width_of(content) > margin) {
      any = true;
      for (auto& piece : reflow_line(std::move(content), indicator_position)) {
        out.push_back({std::move(piece), index, true, std::nullopt, 0});
      }
    } else {
      out.push_back({std::move(content), index, false, std::nullopt, 0});
    }
    ++index;
  }
  if (!any) {
    identity_sources(text, line_sources);
    return std::string(text);
  }
  return join_out_lines(out, ends_with_break(text), line_sources);
}

}  // namespace ostrevan::preprocess::detail
