#pragma once

// Line and column primitives of the reference-format text services.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevan::preprocess::detail::lines {

// Columns 8-72: the program text of a line.
inline constexpr std::size_t kProgramColumns = 65;
// Columns 7-72: the indicator and the program text.
inline constexpr std::size_t kLineColumns = 66;

// One line: [begin, content_end) is its text, [content_end, next) its line end (empty for a
// last line without one).
struct Line {
  std::size_t begin = 0;
  std::size_t content_end = 0;
  std::size_t next = 0;
};

// Length of the line end that starts at text[i], or 0. Lines end where the lexer ends them: at
// LF, CR LF, a lone CR, and U+0085 (the EBCDIC new-line character once decoded); form feeds,
// vertical tabs and the other Unicode line separators are characters of the line.
inline std::size_t break_length(std::string_view text, std::size_t i) {
  switch (static_cast<unsigned char>(text[i])) {
    case '\n':
      return 1;
    case '\r':
      return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    case 0xC2:
      return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
    default:
      return 0;
  }
}

// The line that starts at `pos` (pos < text.size()).
Line next_line(std::string_view text, std::size_t pos);

// The lines of `text` from byte `from` (a line start) on:
//   for (const Line line : each_line(text)) ...
class LineRange {
 public:
  class iterator {
   public:
    iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {
      if (pos_ < text_.size()) line_ = next_line(text_, pos_);
    }
    const Line& operator*() const { return line_; }
    iterator& operator++() {
      pos_ = line_.next;
      if (pos_ < text_.size()) line_ = next_line(text_, pos_);
      return *this;
    }
    bool operator!=(const iterator& other) const { return pos_ < other.pos_; }

   private:
    std::string_view text_;
    std::size_t pos_;
    Line line_;
  };

  LineRange(std::string_view text, std::size_t from) : text_(text), from_(from) {}
  iterator begin() const { return {text_, from_}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
  std::size_t from_;
};

inline LineRange each_line(std::string_view text, std::size_t from = 0) {
  return {text, from};
}

// The text of a line, without its line end.
inline std::string_view content_of(std::string_view text, const Line& line) {
  return text.substr(line.begin, line.content_end - line.begin);
}

// Byte offset after `count` code points from `from`, at most `limit`.
std::size_t advance_codepoints(std::string_view text, std::size_t from, std::size_t limit,
                               std::size_t count);

// Code points in text[from, to).
std::size_t codepoint_count(std::string_view text, std::size_t from, std::size_t to);

// The character in column 7 of a line as written (tabs expanded to stops every 8 columns), if
// it is ASCII; ' ' when the line is shorter, a tab covers the column or the character is not
// ASCII.
char column7(std::string_view text, const Line& line);

// The character at code-point index `indicator_position` of the line, if ASCII; else ' '.
char indicator_at(std::string_view text, const Line& line, int indicator_position);

// Reserves `size` bytes for a text about to be written, asking for transparent huge pages when
// it is large: filling hundreds of megabytes otherwise spends much of its time in page faults.
void reserve_large(std::string& text, std::size_t size);

// Appends columns 7 to 72 of the line as written (tabs expanded) to `out`.
void append_columns_7_to_72(std::string_view text, const Line& line, std::string& out);

}  // namespace ostrevan::preprocess::detail::lines
