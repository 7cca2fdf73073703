/*
 * Edits source text by column: drops comment lines, cuts lines to the program area, and pads lines
 * whose literal continues on the next. Line positions are byte offsets, while columns are counted
 * in code points, so the helpers in lines convert between them. Padding takes two steps:
 * lines_to_pad picks the lines, then padded copies the text with blanks added, which leaves the
 * line count as it was. Dropping comments changes that count, so kept_lines can record the source
 * number of each surviving line.
 */
#include "ostrevan/preprocess/reference_format.hpp"

#include <optional>
#include <utility>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/text_words.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;
using detail::words::is_blank;

namespace detail {

std::string remove_comment_lines(std::string_view text, std::vector<std::int64_t>* kept_lines) {
  std::string out;
  out.reserve(text.size());
  std::int64_t number = 0;
  for (const lines::Line& line : lines::each_line(text)) {
    // Counts dropped lines too: when the second of three lines is a comment, kept_lines receives 1
    // and 3.
    ++number;
    const char indicator = lines::column7(text, line);
    if (indicator == '*' || indicator == '/') continue;
    // Copies up to line.next, so each kept line keeps its own line ending.
    out.append(text.substr(line.begin, line.next - line.begin));
    if (kept_lines != nullptr) kept_lines->push_back(number);
  }
  return out;
}

std::string strip_comments_and_sequence_area(std::string_view text,
                                             std::vector<std::int64_t>* kept_lines) {
  std::string out;
  lines::reserve_large(out, text.size());
  // Reserved, not touched: a generous guess of the line count.
  if (kept_lines != nullptr) kept_lines->reserve(text.size() / 32 + 16);
  std::int64_t number = 0;
  for (const lines::Line& line : lines::each_line(text)) {
    ++number;
    const char indicator = lines::column7(text, line);
    if (indicator == '*' || indicator == '/') continue;
    lines::append_columns_7_to_72(text, line, out);
    // Whatever ended the line becomes a single LF, and a last line without an ending gets none.
    if (line.next > line.content_end) out += '\n';
    if (kept_lines != nullptr) kept_lines->push_back(number);
  }
  return out;
}

std::size_t count_lines(std::string_view text) {
  // A text whose lines all end in LF alone has a line per LF, and one more when its last line
  // has none; CR and the first byte of U+0085 send it to the full reading.
  if (text.find('\r') == std::string_view::npos && text.find('\xC2') == std::string_view::npos) {
    // "a\nb" has one LF and an unfinished last line, which makes 2; "a\n" makes 1 and an empty
    // text 0.
    return core::text::count_byte(text, '\n') + (!text.empty() && text.back() != '\n' ? 1 : 0);
  }
  // Other characters begin with 0xC2 as well; they cost only this slower count, not a wrong
  // result.
  std::size_t count = 0;
  for ([[maybe_unused]] const lines::Line& line : lines::each_line(text))
    ++count;
  return count;
}

}  // namespace detail

std::string remove_comment_lines(std::string_view text) {
  return detail::remove_comment_lines(text, nullptr);
}

std::string strip_sequence_area(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Comment lines stay in, so line numbers still match those of the input.
  for (const lines::Line& line : lines::each_line(text)) {
    lines::append_columns_7_to_72(text, line, out);
    if (line.next > line.content_end) out += '\n';
  }
  return out;
}

namespace {

// Whether a line ends inside a literal, read on its own: a '-' line whose first non-blank is a
// quote starts inside the literal that it continues.
bool ends_in_open_literal(std::string_view text, const lines::Line& line, int indicator_position) {
  const std::size_t at = lines::advance_codepoints(text, line.begin, line.content_end,
                                                   static_cast<std::size_t>(indicator_position));
  // A line that ends before or at the indicator column holds no code, so no literal can be open.
  if (at >= line.content_end) return false;
  const char indicator = text[at];
  const std::size_t code_begin = at + 1;
  // Text past the program columns is left out, so a quote there neither opens nor closes a
  // literal.
  const std::size_t code_end =
      lines::advance_codepoints(text, code_begin, line.content_end, lines::kProgramColumns);
  std::size_t i = code_begin;
  bool in_literal = false;
  char quote = '"';
  if (indicator == '-') {
    while (i < code_end && is_blank(text[i]))
      ++i;
    if (i < code_end && (text[i] == '"' || text[i] == '\'')) {
      in_literal = true;
      quote = text[i++];
    }
  }
  while (i < code_end) {
    const char c = text[i];
    if (in_literal) {
      if (c == quote) {
        // A doubled quote stands for one quote character inside the literal, so both are skipped
        // and "A""B is still open at its end.
        if (i + 1 < code_end && text[i + 1] == quote) {
          i += 2;
          continue;
        }
        in_literal = false;
      }
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      in_literal = true;
      // An inline comment ends the scan, so the apostrophe in *> don't opens no literal. Inside a
      // literal this test is not reached, and *> is plain text there.
      quote = c;
    } else if (c == '*' && i + 1 < code_end && text[i + 1] == '>' &&
               (i == code_begin || is_blank(text[i - 1]))) {
      break;
    }
    ++i;
  }
  return in_literal;
}

}  // namespace

// The lines to pad: each program line that ends inside a literal continued on the next program
// line (comment and blank lines between them skipped).
std::vector<lines::Line> detail::lines_to_pad(std::string_view text, int indicator_position) {
  std::vector<lines::Line> out;
  // A negative position means there is no indicator column, hence no continuation lines.
  if (indicator_position < 0) return out;
  std::optional<lines::Line> previous;
  for (const lines::Line& line : lines::each_line(text)) {
    const char indicator = lines::indicator_at(text, line, indicator_position);
    // Skipped lines leave previous alone, so a comment between a literal and its continuation does
    // not separate them.
    if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') continue;
    const std::size_t at = lines::advance_codepoints(text, line.begin, line.content_end,
                                                     static_cast<std::size_t>(indicator_position));
    bool blank = true;
    for (std::size_t i = at + 1; i < line.content_end && blank; ++i)
      blank = is_blank(text[i]);
    if (at >= line.content_end || blank) continue;
    if (indicator == '-' && previous && ends_in_open_literal(text, *previous, indicator_position)) {
      out.push_back(*previous);
    }
    // Continuation lines are remembered too, so a literal spread over three lines has its first
    // and second line padded.
    previous = line;
  }
  return out;
}

namespace {

std::string padded(std::string_view text, const std::vector<lines::Line>& pad,
                   int indicator_position) {
  // In fixed format an unclosed literal runs to the margin, so blanks missing from a short line
  // belong to its value and are put back here.
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  std::string out;
  out.reserve(text.size() + pad.size() * lines::kLineColumns);
  std::size_t copied = 0;
  for (const lines::Line& line : pad) {
    // Relies on pad being in ascending order, as lines_to_pad builds it.
    out.append(text.substr(copied, line.content_end - copied));
    const std::size_t width = lines::codepoint_count(text, line.begin, line.content_end);
    // Were margin 72, a line of 60 code points would get 12 spaces. The test also keeps the
    // unsigned subtraction from wrapping on longer lines.
    if (width < margin) out.append(margin - width, ' ');
    // Stops before the line ending, which is then copied with the next piece, after the blanks.
    copied = line.content_end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string detail::normalize_continuation_lines(std::string&& text, int indicator_position) {
  const std::vector<lines::Line> pad = detail::lines_to_pad(text, indicator_position);
  // With nothing to pad, the caller's buffer is handed back without a copy.
  if (pad.empty()) return std::move(text);
  return padded(text, pad, indicator_position);
}

std::string normalize_continuation_lines(std::string_view text, int indicator_position) {
  return padded(text, detail::lines_to_pad(text, indicator_position), indicator_position);
}

}  // namespace ostrevan::preprocess
