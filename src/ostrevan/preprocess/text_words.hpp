#pragma once

// Text words of library text, as COPY statements and REPLACING see them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess::detail::words {

enum class WordKind : std::uint8_t {
  WORD,
  LITERAL,
  PERIOD,
  LEFT_PAREN,
  RIGHT_PAREN,
  COLON,
  PSEUDO_TEXT_DELIMITER,
};

struct TextWord {
  WordKind kind = WordKind::WORD;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Index and first byte of the line where the word starts, and the line where it ends.
  std::size_t line = 0;
  std::size_t line_begin = 0;
  std::size_t end_line = 0;
  // A literal whose closing quote is missing.
  bool open = false;
  // Continued over a '-' line: `joined` then holds the word as one text.
  bool continued = false;
  std::string joined;

  std::string_view text(std::string_view source) const {
    return continued ? std::string_view(joined) : source.substr(begin, end - begin);
  }
};

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Per line of the scanned text, for REPLACING.
struct ScannedLine {
  lines::Line span;
  // Byte offset of the opening quote of a literal that is open at the end of this line and
  // continued on a later line.
  std::optional<std::size_t> open_quote;
};

// Splits a text into text words. In reference mode (indicator_position >= 0) the indicator
// decides the kind of each line: '*', '/', 'D' and 'd' lines are skipped, '-' lines continue
// the last word or literal of the previous program line, and only columns 8-72 are read. In
// plain mode (indicator_position < 0) every line is program text.
class WordScanner {
 public:
  // Scans from `start`, the first byte of line `start_line`.
  WordScanner(std::string_view text, int indicator_position,
              std::vector<ScannedLine>* lines_out = nullptr, std::size_t start = 0,
              std::size_t start_line = 0)
      : text_(text),
        indicator_position_(indicator_position),
        lines_out_(lines_out),
        pos_(start),
        line_index_(start_line) {}

  bool next(TextWord& word);

 private:
  void scan_line();
  std::size_t continue_held(std::size_t i, std::size_t code_begin, std::size_t code_end,
                            std::size_t index);
  void begin_join(TextWord& held);
  std::size_t pad_to_margin(std::size_t code_begin, std::size_t end) const;
  bool starts_word(std::size_t i, std::size_t end) const;
  bool separator_follows(std::size_t j, std::size_t end) const;
  std::size_t scan_word_end(std::size_t i, std::size_t end) const;
  std::pair<std::size_t, bool> scan_literal_body(std::size_t i, std::size_t end, char quote) const;
  void emit(WordKind kind, std::size_t begin, std::size_t end, std::size_t index,
            std::size_t line_begin);
  void scan_code(std::size_t i, std::size_t end, std::size_t code_begin, std::size_t index,
                 std::size_t line_begin);

  std::string_view text_;
  int indicator_position_;
  std::vector<ScannedLine>* lines_out_;
  std::size_t pos_;
  std::size_t line_index_;
  std::vector<TextWord> ready_;
  std::size_t head_ = 0;
  std::optional<TextWord> held_;
  char held_quote_ = '"';
  std::size_t held_pad_ = 0;
};

bool ascii_iequals(std::string_view a, std::string_view b);

// Words compare without regard to case; the full Unicode upper-casing is used only when
// either word has a character beyond ASCII.
bool words_equal(std::string_view a, std::string_view b);

bool is_keyword(const TextWord& word, std::string_view source, std::string_view keyword);

// The words as one line of text: the separators between two words of one line as written,
// one blank where a line break separated them.
std::string join_words(const std::vector<TextWord>& words, std::string_view source);

// The value of a literal: the text between its quotes, doubled quotes made single.
std::string literal_value(std::string_view literal);

}  // namespace ostrevan::preprocess::detail::words
