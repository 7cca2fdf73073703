#include "ostrevan/preprocess/copy_statement_parser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace lines = detail::lines;

namespace {

// ---------------------------------------------------------------------------------------
// Text words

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

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_literal_prefix(std::string_view word) {
  if (word.empty() || word.size() > 2) return false;
  const std::string upper = core::text::ascii_upper(word);
  return upper == "X" || upper == "N" || upper == "G" || upper == "Z" || upper == "B" ||
         upper == "U" || upper == "NX" || upper == "BX";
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

  bool next(TextWord& word) {
    while (head_ == ready_.size()) {
      ready_.clear();
      head_ = 0;
      if (pos_ >= text_.size()) {
        if (!held_) return false;
        ready_.push_back(std::move(*held_));
        held_.reset();
        break;
      }
      scan_line();
    }
    word = std::move(ready_[head_++]);
    return true;
  }

 private:
  void scan_line() {
    const lines::Line line = lines::next_line(text_, pos_);
    pos_ = line.next;
    const std::size_t index = line_index_++;
    if (lines_out_ != nullptr) lines_out_->push_back({line, std::nullopt});

    std::size_t code_begin = line.begin;
    std::size_t code_end = line.content_end;
    char indicator = ' ';
    if (indicator_position_ >= 0) {
      const std::size_t at = lines::advance_codepoints(
          text_, line.begin, line.content_end, static_cast<std::size_t>(indicator_position_));
      if (at >= line.content_end) return;
      indicator = text_[at];
      code_begin = lines::advance_codepoints(text_, at, line.content_end, 1);
      code_end =
          lines::advance_codepoints(text_, code_begin, line.content_end, lines::kProgramColumns);
      if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') return;
    }
    std::size_t i = code_begin;
    while (i < code_end && is_blank(text_[i]))
      ++i;
    if (i == code_end) return;

    if (held_) {
      if (indicator == '-') {
        i = continue_held(i, code_begin, code_end, index);
        if (held_) return;  // still open at the end of this line too
      } else {
        ready_.push_back(std::move(*held_));
        held_.reset();
      }
    }
    scan_code(i, code_end, code_begin, index, line.begin);
  }

  // Continues the held word or literal at the first non-blank `i` of a '-' line; returns where
  // ordinary scanning resumes.
  std::size_t continue_held(std::size_t i, std::size_t code_begin, std::size_t code_end,
                            std::size_t index) {
    TextWord& held = *held_;
    const char c = text_[i];
    if (held.kind == WordKind::LITERAL && held.open) {
      const char quote = held_quote_;
      if (c != quote) {
        ready_.push_back(std::move(held));
        held_.reset();
        return i;
      }
      begin_join(held);
      held.joined.append(held_pad_, ' ');
      const auto [end, closed] = scan_literal_body(i + 1, code_end, quote);
      held.joined.append(text_.substr(i + 1, end - (i + 1)));
      held.end = end;
      held.end_line = index;
      if (lines_out_ != nullptr) (*lines_out_)[held.line].open_quote = held.begin;
      if (!closed) {
        held_pad_ = pad_to_margin(code_begin, end);
        return code_end;
      }
      held.open = false;
      ready_.push_back(std::move(held));
      held_.reset();
      return end;
    }
    if (held.kind == WordKind::WORD && starts_word(i, code_end)) {
      const std::size_t end = scan_word_end(i, code_end);
      begin_join(held);
      held.joined.append(text_.substr(i, end - i));
      held.end = end;
      held.end_line = index;
      std::size_t after = end;
      while (after < code_end && is_blank(text_[after]))
        ++after;
      if (after >= code_end) return code_end;  // still the last word of a line: stays held
      ready_.push_back(std::move(held));
      held_.reset();
      return end;
    }
    ready_.push_back(std::move(held));
    held_.reset();
    return i;
  }

  void begin_join(TextWord& held) {
    if (!held.continued) {
      held.joined.assign(text_.substr(held.begin, held.end - held.begin));
      held.continued = true;
    }
  }

  // Blanks that a literal open at `end` holds up to column 72 of the line whose program text
  // starts at `code_begin`.
  std::size_t pad_to_margin(std::size_t code_begin, std::size_t end) const {
    if (indicator_position_ < 0) return 0;
    const std::size_t used = lines::codepoint_count(text_, code_begin, end);
    return used < lines::kProgramColumns ? lines::kProgramColumns - used : 0;
  }

  bool starts_word(std::size_t i, std::size_t end) const {
    const char c = text_[i];
    if (is_blank(c) || c == '(' || c == ')' || c == ':' || c == '"' || c == '\'') return false;
    if ((c == ',' || c == ';' || c == '.') && separator_follows(i + 1, end)) return false;
    if (c == '=' && i + 1 < end && text_[i + 1] == '=') return false;
    return true;
  }

  bool separator_follows(std::size_t j, std::size_t end) const {
    return j >= end || is_blank(text_[j]) ||
           (text_[j] == '=' && j + 1 < end && text_[j + 1] == '=');
  }

  // End of the word that starts at `word_begin` and is read on from `i`.
  std::size_t scan_word_end(std::size_t i, std::size_t end) const {
    std::size_t j = i;
    while (j < end) {
      const char c = text_[j];
      if (is_blank(c) || c == '(' || c == ')' || c == ':' || c == '"' || c == '\'') break;
      if ((c == ',' || c == ';' || c == '.') && separator_follows(j + 1, end)) break;
      if (c == '=' && j + 1 < end && text_[j + 1] == '=') break;
      ++j;
    }
    return j;
  }

  // Literal content from `i` (after the opening quote): where it ends and whether it closed.
  std::pair<std::size_t, bool> scan_literal_body(std::size_t i, std::size_t end, char quote) const {
    std::size_t j = i;
    while (j < end) {
      if (text_[j] == quote) {
        if (j + 1 < end && text_[j + 1] == quote) {
          j += 2;
          continue;
        }
        return {j + 1, true};
      }
      ++j;
    }
    return {end, false};
  }

  void emit(WordKind kind, std::size_t begin, std::size_t end, std::size_t index,
            std::size_t line_begin) {
    TextWord word;
    word.kind = kind;
    word.begin = begin;
    word.end = end;
    word.line = index;
    word.end_line = index;
    word.line_begin = line_begin;
    ready_.push_back(std::move(word));
  }

  void scan_code(std::size_t i, std::size_t end, std::size_t code_begin, std::size_t index,
                 std::size_t line_begin) {
    const std::size_t first_of_line = ready_.size();
    while (i < end) {
      const char c = text_[i];
      if (is_blank(c)) {
        ++i;
        continue;
      }
      if ((c == ',' || c == ';') && separator_follows(i + 1, end)) {
        ++i;
        continue;
      }
      if (c == '*' && i + 1 < end && text_[i + 1] == '>') break;
      if (c == '.' && separator_follows(i + 1, end)) {
        emit(WordKind::PERIOD, i, i + 1, index, line_begin);
        ++i;
        continue;
      }
      if (c == '(' || c == ')' || c == ':') {
        emit(c == '('   ? WordKind::LEFT_PAREN
             : c == ')' ? WordKind::RIGHT_PAREN
                        : WordKind::COLON,
             i, i + 1, index, line_begin);
        ++i;
        continue;
      }
      if (c == '=' && i + 1 < end && text_[i + 1] == '=') {
        emit(WordKind::PSEUDO_TEXT_DELIMITER, i, i + 2, index, line_begin);
        i += 2;
        continue;
      }
      std::size_t word_begin = i;
      std::size_t quote_at = i;
      if (c != '"' && c != '\'') {
        const std::size_t word_end = scan_word_end(i, end);
        if (word_end < end && (text_[word_end] == '"' || text_[word_end] == '\'') &&
            is_literal_prefix(text_.substr(i, word_end - i))) {
          quote_at = word_end;
        } else {
          emit(WordKind::WORD, i, word_end, index, line_begin);
          i = word_end;
          continue;
        }
      }
      const char quote = text_[quote_at];
      const auto [literal_end, closed] = scan_literal_body(quote_at + 1, end, quote);
      emit(WordKind::LITERAL, word_begin, literal_end, index, line_begin);
      if (!closed) {
        ready_.back().open = true;
        held_quote_ = quote;
        held_pad_ = pad_to_margin(code_begin, literal_end);
      }
      i = literal_end;
    }
    if (indicator_position_ < 0 || ready_.size() == first_of_line) return;
    TextWord& last = ready_.back();
    if (last.kind == WordKind::WORD || (last.kind == WordKind::LITERAL && last.open)) {
      held_ = std::move(last);
      ready_.pop_back();
    }
  }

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

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Words compare without regard to case; the full Unicode upper-casing is used only when
// either word has a character beyond ASCII.
bool words_equal(std::string_view a, std::string_view b) {
  if (ascii_iequals(a, b)) return true;
  if (is_ascii(a) && is_ascii(b)) return false;
  return core::text::upper(a) == core::text::upper(b);
}

bool is_keyword(const TextWord& word, std::string_view source, std::string_view keyword) {
  return word.kind == WordKind::WORD && ascii_iequals(word.text(source), keyword);
}

// The words as one line of text: the separators between two words of one line as written,
// one blank where a line break separated them.
std::string join_words(const std::vector<TextWord>& words, std::string_view source) {
  std::string out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) {
      const TextWord& before = words[k - 1];
      const TextWord& word = words[k];
      if (word.line == before.end_line && word.begin >= before.end) {
        out.append(source.substr(before.end, word.begin - before.end));
      } else {
        out += ' ';
      }
    }
    out.append(words[k].text(source));
  }
  return out;
}

std::string literal_value(std::string_view literal) {
  std::size_t quote_at = 0;
  while (quote_at < literal.size() && literal[quote_at] != '"' && literal[quote_at] != '\'') {
    ++quote_at;
  }
  if (quote_at >= literal.size()) return std::string(literal);
  const char quote = literal[quote_at];
  std::string value;
  std::size_t i = quote_at + 1;
  while (i < literal.size()) {
    if (literal[i] == quote) {
      if (i + 1 < literal.size() && literal[i + 1] == quote) {
        value += quote;
        i += 2;
        continue;
      }
      break;
    }
    value += literal[i++];
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Normalizers

namespace detail {

std::string remove_comment_lines(std::string_view text, std::vector<std::int64_t>* kept_lines) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::int64_t number = 0;
  while (pos < text.size()) {
    const lines::Line line = lines::next_line(text, pos);
    pos = line.next;
    ++number;
    const char indicator = lines::column7(text, line);
    if (indicator == '*' || indicator == '/') continue;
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
  std::size_t pos = 0;
  std::int64_t number = 0;
  while (pos < text.size()) {
    const lines::Line line = lines::next_line(text, pos);
    pos = line.next;
    ++number;
    const char indicator = lines::column7(text, line);
    if (indicator == '*' || indicator == '/') continue;
    lines::append_columns_7_to_72(text, line, out);
    if (line.next > line.content_end) out += '\n';
    if (kept_lines != nullptr) kept_lines->push_back(number);
  }
  return out;
}

std::size_t count_lines(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = lines::next_line(text, pos).next;
    ++count;
  }
  return count;
}

}  // namespace detail

std::string remove_comment_lines(std::string_view text) {
  return detail::remove_comment_lines(text, nullptr);
}

std::string strip_sequence_area(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const lines::Line line = lines::next_line(text, pos);
    pos = line.next;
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
  if (at >= line.content_end) return false;
  const char indicator = text[at];
  const std::size_t code_begin = at + 1;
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
  if (indicator_position < 0) return out;
  std::optional<lines::Line> previous;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const lines::Line line = lines::next_line(text, pos);
    pos = line.next;
    const char indicator = lines::indicator_at(text, line, indicator_position);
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
    previous = line;
  }
  return out;
}

namespace {

std::string padded(std::string_view text, const std::vector<lines::Line>& pad,
                   int indicator_position) {
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  std::string out;
  out.reserve(text.size() + pad.size() * lines::kLineColumns);
  std::size_t copied = 0;
  for (const lines::Line& line : pad) {
    out.append(text.substr(copied, line.content_end - copied));
    const std::size_t width = lines::codepoint_count(text, line.begin, line.content_end);
    if (width < margin) out.append(margin - width, ' ');
    copied = line.content_end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string detail::normalize_continuation_lines(std::string&& text, int indicator_position) {
  const std::vector<lines::Line> pad = detail::lines_to_pad(text, indicator_position);
  if (pad.empty()) return std::move(text);
  return padded(text, pad, indicator_position);
}

std::string normalize_continuation_lines(std::string_view text, int indicator_position) {
  return padded(text, detail::lines_to_pad(text, indicator_position), indicator_position);
}

// ---------------------------------------------------------------------------------------
// COPY statements

CopyStatementLexer::CopyStatementLexer(std::string_view text, std::string source_file,
                                       CopyLexerOptions options)
    : text_(text), source_file_(std::move(source_file)), options_(options) {}

namespace {

// The first byte of the line that holds text[pos].
std::size_t line_start_before(std::string_view text, std::size_t pos) {
  while (pos > 0) {
    const auto c = static_cast<unsigned char>(text[pos - 1]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= 0x1c && c <= 0x1e)) break;
    if (c == 0x85 && pos >= 2 && static_cast<unsigned char>(text[pos - 2]) == 0xC2) break;
    if ((c == 0xA8 || c == 0xA9) && pos >= 3 && static_cast<unsigned char>(text[pos - 2]) == 0x80 &&
        static_cast<unsigned char>(text[pos - 3]) == 0xE2) {
      break;
    }
    --pos;
  }
  return pos;
}

bool is_word_separator(char c) {
  return is_blank(c) || c == '.' || c == ',' || c == ';' || c == '(' || c == ')' || c == ':' ||
         c == '"' || c == '\'' || c == '=';
}

// The characters that CopyFinder looks at outside literals.
constexpr auto kCopyFinderStops = [] {
  std::array<bool, 256> stops{};
  for (const unsigned char c : {'"', '\'', '*', 'C', 'c'})
    stops[c] = true;
  return stops;
}();

// Finds the places where the word COPY may stand, fast: outside literals (continued ones
// included), comment and debugging lines and floating comments, and not as the continued part
// of a word. The word scanner has the last word on each place.
class CopyFinder {
 public:
  struct Found {
    std::size_t at = 0;
    std::size_t line_begin = 0;
    std::size_t line = 0;
  };

  CopyFinder(std::string_view text, int indicator_position)
      : text_(text), indicator_position_(indicator_position) {}

  std::optional<Found> next() {
    for (;;) {
      if (!in_line_) {
        if (line_next_ >= text_.size()) return std::nullopt;
        start_line();
        continue;
      }
      while (pos_ < code_end_) {
        if (!in_literal_) {
          while (pos_ < code_end_ && !kCopyFinderStops[static_cast<unsigned char>(text_[pos_])])
            ++pos_;
          if (pos_ >= code_end_) break;
        }
        if (in_literal_) {
          const void* quote = std::memchr(text_.data() + pos_, quote_, code_end_ - pos_);
          if (quote == nullptr) {
            pos_ = code_end_;  // open at the end of the line
            break;
          }
          const auto k = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
          if (k + 1 < code_end_ && text_[k + 1] == quote_) {
            pos_ = k + 2;
            continue;
          }
          in_literal_ = false;
          pos_ = k + 1;
          continue;
        }
        const char c = text_[pos_];
        if (c == '"' || c == '\'') {
          in_literal_ = true;
          quote_ = c;
          ++pos_;
          continue;
        }
        if (c == '*' && pos_ + 1 < code_end_ && text_[pos_ + 1] == '>' && token_start(pos_)) {
          pos_ = code_end_;
          break;
        }
        if ((c == 'C' || c == 'c') && token_start(pos_) && is_copy_at(pos_)) {
          const Found found{pos_, line_begin_, line_index_};
          pos_ += 4;
          return found;
        }
        ++pos_;
      }
      in_line_ = false;
    }
  }

  // Goes on from `at`, outside any literal, on line `line` that starts at `line_begin`.
  void resume(std::size_t line_begin, std::size_t line, std::size_t at) {
    line_next_ = line_begin;
    next_index_ = line;
    in_literal_ = false;
    start_line();
    pos_ = std::max(pos_, at);
  }

 private:
  void start_line() {
    const lines::Line line = lines::next_line(text_, line_next_);
    line_next_ = line.next;
    line_begin_ = line.begin;
    line_index_ = next_index_++;
    in_line_ = false;
    std::size_t code_begin = line.begin;
    std::size_t code_end = line.content_end;
    char indicator = ' ';
    if (indicator_position_ >= 0) {
      const std::size_t at = lines::advance_codepoints(
          text_, line.begin, line.content_end, static_cast<std::size_t>(indicator_position_));
      if (at >= line.content_end) return;
      indicator = text_[at];
      if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') return;
      code_begin = at + 1;
      code_end =
          lines::advance_codepoints(text_, code_begin, line.content_end, lines::kProgramColumns);
    }
    std::size_t k = code_begin;
    while (k < code_end && is_blank(text_[k]))
      ++k;
    if (k == code_end) return;
    code_begin_ = code_begin;
    code_end_ = code_end;
    pos_ = code_begin;
    in_line_ = true;
    if (indicator != '-') {
      in_literal_ = false;  // a literal left open ends with its line
      return;
    }
    if (in_literal_) {
      if (text_[k] == quote_) {
        pos_ = k + 1;
      } else {
        in_literal_ = false;
        pos_ = k;
      }
      return;
    }
    // The first word continues the last word of the line before.
    pos_ = k;
    while (pos_ < code_end_ && !is_word_separator(text_[pos_]))
      ++pos_;
  }

  bool token_start(std::size_t i) const {
    return i == code_begin_ || is_word_separator(text_[i - 1]);
  }

  bool is_copy_at(std::size_t i) const {
    if (i + 4 > code_end_ || !ascii_iequals(text_.substr(i, 4), "COPY")) return false;
    return i + 4 == code_end_ || is_word_separator(text_[i + 4]);
  }

  std::string_view text_;
  int indicator_position_;
  std::size_t line_next_ = 0;
  std::size_t next_index_ = 0;
  std::size_t line_begin_ = 0;
  std::size_t line_index_ = 0;
  std::size_t code_begin_ = 0;
  std::size_t code_end_ = 0;
  std::size_t pos_ = 0;
  bool in_line_ = false;
  bool in_literal_ = false;
  char quote_ = '"';
};

class CopyParser {
 public:
  CopyParser(std::string_view text, const std::string& file, const CopyLexerOptions& options,
             std::vector<std::string>& warnings)
      : text_(text), file_(file), options_(options), warnings_(warnings) {}

  std::vector<CopyStatement> run() {
    std::vector<CopyStatement> statements;
    CopyFinder finder(text_, options_.indicator_position);
    while (const auto found = finder.next()) {
      scanner_.emplace(text_, options_.indicator_position, nullptr, found->line_begin, found->line);
      lookahead_.reset();
      TextWord word;
      bool reached = false;
      while (take(word)) {
        if (word.end > found->at) {
          reached = true;
          break;
        }
      }
      if (!reached) break;
      if (word.begin != found->at || !is_keyword(word, text_, "COPY")) {
        // Not the word COPY after all (a continued word, say): go on after it, or from the
        // word that follows the place, but always past the place.
        std::size_t from = word.end;
        std::size_t line = word.end_line;
        if (word.begin > found->at) {
          from = word.begin >= found->at + 4 ? word.begin : found->at + 4;
          line = word.begin >= found->at + 4 ? word.line : found->line;
        }
        finder.resume(line_start_before(text_, from), line, from);
        continue;
      }
      parse_statement(word, statements);
      // Go on after the last word used; a word put back is looked at again.
      if (lookahead_) {
        finder.resume(line_start_before(text_, lookahead_->begin), lookahead_->line,
                      lookahead_->begin);
      } else {
        finder.resume(line_start_before(text_, last_.end), last_.end_line, last_.end);
      }
    }
    return statements;
  }

 private:
  bool take(TextWord& word) {
    if (lookahead_) {
      word = std::move(*lookahead_);
      lookahead_.reset();
    } else if (!scanner_->next(word)) {
      return false;
    }
    last_.begin = word.begin;
    last_.end = word.end;
    last_.line = word.line;
    last_.end_line = word.end_line;
    return true;
  }

  void put_back(TextWord word) { lookahead_ = std::move(word); }

  std::int64_t line_number(std::size_t index) const {
    if (options_.line_numbers != nullptr && index < options_.line_numbers->size()) {
      return (*options_.line_numbers)[index];
    }
    return static_cast<std::int64_t>(index) + 1;
  }

  void warn(const TextWord& at, const std::string& message) {
    warnings_.push_back(fmt::format("{}:{}: {}", file_, line_number(at.line), message));
  }

  std::string shown(const TextWord& word) const {
    return core::text::py_repr(std::string(word.text(text_)));
  }

  // Reads an operand starting with `first`; false (with a warning) when there is none.
  bool parse_operand(TextWord first, const TextWord& copy_word, std::string& out) {
    if (first.kind == WordKind::PSEUDO_TEXT_DELIMITER) {
      std::vector<TextWord> inner;
      TextWord word;
      while (true) {
        if (!take(word)) {
          warn(copy_word, "COPY statement with unterminated pseudo-text; not expanded");
          return false;
        }
        if (word.kind == WordKind::PSEUDO_TEXT_DELIMITER) break;
        inner.push_back(std::move(word));
      }
      out = join_words(inner, text_);
      return true;
    }
    if (first.kind == WordKind::LITERAL) {
      out = std::string(first.text(text_));
      return true;
    }
    if (first.kind != WordKind::WORD || is_keyword(first, text_, "BY")) {
      warn(copy_word, "COPY statement: expected a REPLACING operand, found " + shown(first) +
                          "; not expanded");
      put_back(std::move(first));
      return false;
    }
    // An identifier: qualifiers and subscripts belong to it.
    std::vector<TextWord> parts;
    parts.push_back(std::move(first));
    TextWord word;
    while (take(word)) {
      if (is_keyword(word, text_, "OF") || is_keyword(word, text_, "IN")) {
        TextWord qualifier;
        if (!take(qualifier) || qualifier.kind != WordKind::WORD) {
          warn(copy_word, "COPY statement: qualifier without a name; not expanded");
          return false;
        }
        parts.push_back(std::move(word));
        parts.push_back(std::move(qualifier));
        continue;
      }
      if (word.kind == WordKind::LEFT_PAREN) {
        int depth = 0;
        do {
          if (word.kind == WordKind::LEFT_PAREN) ++depth;
          if (word.kind == WordKind::RIGHT_PAREN) --depth;
          parts.push_back(std::move(word));
          if (depth == 0) break;
        } while (take(word));
        if (depth != 0) {
          warn(copy_word, "COPY statement: unbalanced parentheses; not expanded");
          return false;
        }
        continue;
      }
      put_back(std::move(word));
      break;
    }
    out = join_words(parts, text_);
    return true;
  }

  bool parse_replacing(const TextWord& copy_word, std::vector<ReplacingClause>& clauses,
                       TextWord& period) {
    TextWord word;
    while (true) {
      if (!take(word)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return false;
      }
      if (word.kind == WordKind::PERIOD) {
        if (clauses.empty()) {
          warn(copy_word, "COPY statement: REPLACING without operands; not expanded");
          return false;
        }
        period = std::move(word);
        return true;
      }
      ReplacingClause clause;
      if (is_keyword(word, text_, "LEADING") || is_keyword(word, text_, "TRAILING")) {
        clause.mode =
            is_keyword(word, text_, "LEADING") ? ReplacingMode::LEADING : ReplacingMode::TRAILING;
        if (!take(word)) {
          warn(copy_word, "COPY statement without a closing period; not expanded");
          return false;
        }
      }
      const bool pseudo_text = word.kind == WordKind::PSEUDO_TEXT_DELIMITER;
      if (!parse_operand(std::move(word), copy_word, clause.pattern)) return false;
      if (clause.mode != ReplacingMode::FULL && !pseudo_text) {
        warn(copy_word, "COPY statement: LEADING and TRAILING take pseudo-text; not expanded");
        return false;
      }
      if (!take(word) || !is_keyword(word, text_, "BY")) {
        warn(copy_word, "COPY statement: REPLACING operand without BY; not expanded");
        return false;
      }
      TextWord second;
      if (!take(second)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return false;
      }
      if (!parse_operand(std::move(second), copy_word, clause.replacement)) return false;
      if (core::text::strip(clause.pattern).empty()) {
        warn(copy_word, "COPY statement: empty pseudo-text cannot be replaced; clause ignored");
        continue;
      }
      clauses.push_back(std::move(clause));
    }
  }

  void parse_statement(const TextWord& copy_word, std::vector<CopyStatement>& statements) {
    CopyStatement statement;
    TextWord word;
    if (!take(word) || (word.kind != WordKind::WORD && word.kind != WordKind::LITERAL)) {
      warn(copy_word, "COPY statement without a member name; not expanded");
      return;
    }
    statement.member_name = word.kind == WordKind::LITERAL ? literal_value(word.text(text_))
                                                           : std::string(word.text(text_));
    TextWord period;
    while (true) {
      if (!take(word)) {
        warn(copy_word, "COPY statement without a closing period; not expanded");
        return;
      }
      if (word.kind == WordKind::PERIOD) {
        period = std::move(word);
        break;
      }
      if ((is_keyword(word, text_, "OF") || is_keyword(word, text_, "IN")) &&
          !statement.library_qualifier) {
        TextWord library;
        if (!take(library) ||
            (library.kind != WordKind::WORD && library.kind != WordKind::LITERAL)) {
          warn(copy_word, "COPY statement: OF/IN without a library name; not expanded");
          return;
        }
        statement.library_qualifier = library.kind == WordKind::LITERAL
                                          ? literal_value(library.text(text_))
                                          : std::string(library.text(text_));
        continue;
      }
      if (is_keyword(word, text_, "SUPPRESS") && !statement.suppress) {
        statement.suppress = true;
        continue;
      }
      if (is_keyword(word, text_, "REPLACING")) {
        if (!parse_replacing(copy_word, statement.replacing_clauses, period)) return;
        break;
      }
      warn(copy_word, "COPY " + statement.member_name + ": expected a period, found " +
                          shown(word) + "; not expanded");
      put_back(std::move(word));
      return;
    }
    statement.start_index = statement_start(copy_word);
    statement.end_index = period.end;
    statement.original_text = std::string(
        text_.substr(statement.start_index, statement.end_index - statement.start_index));
    const std::size_t column =
        lines::codepoint_count(text_, copy_word.line_begin, copy_word.begin) -
        static_cast<std::size_t>(std::max(options_.indicator_position, 0)) + 7;
    statement.source_location = CopyStatementLocation{file_, line_number(copy_word.line),
                                                      static_cast<std::int64_t>(column)};
    statements.push_back(std::move(statement));
  }

  // The line's start when only blanks stand before COPY from the indicator on, else COPY
  // itself.
  std::size_t statement_start(const TextWord& copy_word) const {
    const std::size_t indicator = lines::advance_codepoints(
        text_, copy_word.line_begin, copy_word.begin,
        static_cast<std::size_t>(std::max(options_.indicator_position, 0)));
    std::size_t k = copy_word.begin;
    while (k > indicator && is_blank(text_[k - 1]))
      --k;
    return k == indicator ? copy_word.line_begin : copy_word.begin;
  }

  std::string_view text_;
  const std::string& file_;
  const CopyLexerOptions& options_;
  std::vector<std::string>& warnings_;
  std::optional<WordScanner> scanner_;
  std::optional<TextWord> lookahead_;
  // Where the last word taken stands.
  TextWord last_;
};

}  // namespace

std::vector<CopyStatement> CopyStatementLexer::tokenize_copy_statements() {
  return CopyParser(text_, source_file_, options_, warnings).run();
}

// ---------------------------------------------------------------------------------------
// Re-flow

namespace {

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

std::size_t width_of(std::string_view s) {
  return lines::codepoint_count(s, 0, s.size());
}

std::string_view rstrip_blanks(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && is_blank(s[end - 1]))
    --end;
  return s.substr(0, end);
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

std::vector<std::string> reflow_line(std::string line, int indicator_position) {
  const std::size_t ip = static_cast<std::size_t>(indicator_position);
  const std::size_t margin = ip + lines::kLineColumns;
  const std::string area_b_indent = std::string(ip, ' ') + "     ";
  const std::string continuation_indent = std::string(ip, ' ') + "-    ";
  std::vector<std::string> result;
  std::string s = std::move(line);
  for (std::size_t guard = 0; width_of(s) > margin && guard < 100000; ++guard) {
    const LineLayout layout = layout_of(s, indicator_position);
    const std::size_t limit = lines::advance_codepoints(s, 0, s.size(), margin);
    // The first chunk that does not end within the margin.
    std::size_t k = 0;
    while (k < layout.chunks.size() && layout.chunks[k].end <= limit)
      ++k;
    if (k == layout.chunks.size()) {
      s.resize(limit);  // only blanks run past the margin
      break;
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
      std::string rest = continuation_indent;
      if (cut->in_literal) rest += cut->quote;
      rest.append(s, cut->at, std::string::npos);
      s = std::move(rest);
      continue;
    }
    if (k > 0) {
      std::string_view first = rstrip_blanks(std::string_view(s).substr(0, crossing.begin));
      while (width_of(first) > margin && !first.empty() &&
             (first.back() == ',' || first.back() == ';')) {
        first = rstrip_blanks(first.substr(0, first.size() - 1));
      }
      result.emplace_back(first);
      s = area_b_indent + s.substr(crossing.begin);
      continue;
    }
    // The first chunk itself starts too far right: move it to Area B.
    if (crossing.comment || lines::codepoint_count(s, 0, crossing.begin) <= ip + 5) break;
    s = area_b_indent + s.substr(crossing.begin);
  }
  result.push_back(std::move(s));
  return result;
}

// ---------------------------------------------------------------------------------------
// REPLACING

struct PatternWord {
  WordKind kind = WordKind::WORD;
  std::string text;
};

struct CompiledClause {
  const ReplacingClause* clause = nullptr;
  std::vector<PatternWord> words;
};

std::vector<PatternWord> plain_words(std::string_view text) {
  std::vector<PatternWord> words;
  WordScanner scanner(text, -1);
  TextWord word;
  while (scanner.next(word))
    words.push_back({word.kind, std::string(word.text(text))});
  return words;
}

bool word_matches(const TextWord& word, std::string_view source, const PatternWord& pattern) {
  if (word.kind != pattern.kind) return false;
  switch (pattern.kind) {
    case WordKind::WORD:
      return words_equal(word.text(source), pattern.text);
    case WordKind::LITERAL:
      return word.text(source) == pattern.text;
    default:
      return true;
  }
}

struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string replacement;
};

// The edit for a LEADING or TRAILING clause at `word`, if it matches.
std::optional<Edit> partial_edit(const TextWord& word, std::string_view source,
                                 const CompiledClause& compiled) {
  if (word.kind != WordKind::WORD || compiled.words.size() != 1 ||
      compiled.words[0].kind != WordKind::WORD) {
    return std::nullopt;
  }
  const std::string_view text = word.text(source);
  const std::string& part = compiled.words[0].text;
  if (text.size() < part.size()) return std::nullopt;
  const std::string& by = compiled.clause->replacement;
  if (compiled.clause->mode == ReplacingMode::LEADING) {
    if (!ascii_iequals(text.substr(0, part.size()), part)) return std::nullopt;
    if (!word.continued) return Edit{word.begin, word.begin + part.size(), by};
    return Edit{word.begin, word.end, by + std::string(text.substr(part.size()))};
  }
  if (!ascii_iequals(text.substr(text.size() - part.size()), part)) return std::nullopt;
  if (!word.continued) return Edit{word.end - part.size(), word.end, by};
  return Edit{word.begin, word.end, std::string(text.substr(0, text.size() - part.size())) + by};
}

struct OutLine {
  std::string text;
  std::size_t source = 0;
  bool changed = false;
  // Byte offset in `text` of the quote of a literal continued on the next line, and the
  // code-point column that quote had.
  std::optional<std::size_t> open_quote;
  std::size_t open_quote_column = 0;
};

class LineBuilder {
 public:
  LineBuilder(std::string_view text, const std::vector<ScannedLine>& scanned)
      : text_(text), lines_(scanned) {}

  void copy_until(std::size_t x) {
    while (li_ < lines_.size()) {
      const ScannedLine& line = lines_[li_];
      const std::size_t stop = std::min(x, line.span.content_end);
      note_open_quote(line, pos_, stop);
      if (stop > pos_) current_.text.append(text_.substr(pos_, stop - pos_));
      pos_ = std::max(pos_, stop);
      if (x <= line.span.content_end) return;
      end_line();
    }
  }

  void replace(const Edit& edit) {
    copy_until(edit.begin);
    current_.text += edit.replacement;
    current_.changed = true;
    bool crossed = false;
    while (li_ < lines_.size() && edit.end > lines_[li_].span.content_end) {
      end_line();
      crossed = true;
    }
    if (crossed && li_ < lines_.size()) {
      current_.changed = true;
      current_.text.assign(lines::codepoint_count(text_, lines_[li_].span.begin, edit.end), ' ');
    }
    pos_ = edit.end;
  }

  std::vector<OutLine> finish() {
    copy_until(text_.size());
    if (li_ < lines_.size()) out_.push_back(std::move(current_));
    return std::move(out_);
  }

 private:
  void note_open_quote(const ScannedLine& line, std::size_t from, std::size_t to) {
    if (line.open_quote && *line.open_quote >= from && *line.open_quote < to) {
      current_.open_quote = current_.text.size() + (*line.open_quote - from);
      current_.open_quote_column = lines::codepoint_count(text_, line.span.begin, *line.open_quote);
    }
  }

  void end_line() {
    out_.push_back(std::move(current_));
    current_ = OutLine{};
    ++li_;
    current_.source = li_;
    pos_ = li_ < lines_.size() ? lines_[li_].span.begin : text_.size();
  }

  std::string_view text_;
  const std::vector<ScannedLine>& lines_;
  std::size_t li_ = 0;
  std::size_t pos_ = 0;
  OutLine current_;
  std::vector<OutLine> out_;
};

// Keeps a continued literal at its column and breaks a changed line that runs past the margin.
void settle_changed_line(OutLine line, int indicator_position, std::vector<OutLine>& out) {
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  const bool blank = rstrip_blanks(line.text).empty();
  if (blank) {
    line.text.clear();
    out.push_back(std::move(line));
    return;
  }
  if (!line.open_quote) line.text.resize(rstrip_blanks(line.text).size());
  std::optional<std::string> literal_line;
  if (line.open_quote) {
    const std::size_t quote = *line.open_quote;
    const std::size_t column = lines::codepoint_count(line.text, 0, quote);
    if (column < line.open_quote_column) {
      line.text.insert(quote, line.open_quote_column - column, ' ');
    } else if (column > line.open_quote_column) {
      literal_line = std::string(line.open_quote_column, ' ') + line.text.substr(quote);
      line.text = std::string(rstrip_blanks(std::string_view(line.text).substr(0, quote)));
    }
  }
  if (width_of(line.text) > margin) {
    for (auto& piece : reflow_line(std::move(line.text), indicator_position)) {
      out.push_back({std::move(piece), line.source, true, std::nullopt, 0});
    }
  } else {
    out.push_back(std::move(line));
  }
  if (literal_line)
    out.push_back({std::move(*literal_line), out.back().source, true, std::nullopt, 0});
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
  std::size_t pos = 0;
  lines::Line last;
  while (pos < text.size()) {
    last = lines::next_line(text, pos);
    pos = last.next;
  }
  return last.next > last.content_end;
}

void identity_sources(std::string_view text, std::vector<std::size_t>* line_sources) {
  if (line_sources == nullptr) return;
  const std::size_t count = detail::count_lines(text);
  for (std::size_t i = 0; i < count; ++i)
    line_sources->push_back(i);
}

}  // namespace

namespace detail {

std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position,
                                    std::vector<std::size_t>* line_sources) {
  indicator_position = std::max(indicator_position, 0);
  std::vector<CompiledClause> compiled;
  for (const auto& clause : clauses) {
    CompiledClause entry{&clause, plain_words(clause.pattern)};
    if (entry.words.empty()) continue;
    if (clause.mode != ReplacingMode::FULL &&
        (entry.words.size() != 1 || entry.words[0].kind != WordKind::WORD)) {
      continue;
    }
    compiled.push_back(std::move(entry));
  }
  if (compiled.empty() || text.empty()) {
    identity_sources(text, line_sources);
    return std::string(text);
  }

  std::vector<ScannedLine> scanned;
  std::vector<TextWord> words;
  {
    WordScanner scanner(text, indicator_position, &scanned);
    TextWord word;
    while (scanner.next(word))
      words.push_back(std::move(word));
  }

  std::vector<Edit> edits;
  std::size_t i = 0;
  while (i < words.size()) {
    std::size_t consumed = 0;
    for (const auto& entry : compiled) {
      if (entry.clause->mode != ReplacingMode::FULL) {
        if (auto edit = partial_edit(words[i], text, entry)) {
          edits.push_back(std::move(*edit));
          consumed = 1;
          break;
        }
        continue;
      }
      const std::size_t n = entry.words.size();
      if (i + n > words.size()) continue;
      bool all = true;
      for (std::size_t k = 0; k < n && all; ++k)
        all = word_matches(words[i + k], text, entry.words[k]);
      if (!all) continue;
      edits.push_back({words[i].begin, words[i + n - 1].end, entry.clause->replacement});
      consumed = n;
      break;
    }
    i += consumed > 0 ? consumed : 1;
  }
  if (edits.empty()) {
    identity_sources(text, line_sources);
    return std::string(text);
  }

  LineBuilder builder(text, scanned);
  for (const auto& edit : edits)
    builder.replace(edit);
  std::vector<OutLine> built = builder.finish();

  std::vector<OutLine> settled;
  settled.reserve(built.size() + 8);
  for (auto& line : built) {
    if (line.changed) {
      settle_changed_line(std::move(line), indicator_position, settled);
    } else {
      settled.push_back(std::move(line));
    }
  }
  return join_out_lines(settled, ends_with_break(text), line_sources);
}

std::string reflow_lines(std::string_view text, const std::vector<std::size_t>& line_indices,
                         int indicator_position, std::vector<std::size_t>* line_sources) {
  indicator_position = std::max(indicator_position, 0);
  const std::size_t margin = static_cast<std::size_t>(indicator_position) + lines::kLineColumns;
  std::vector<OutLine> out;
  std::size_t pos = 0;
  std::size_t index = 0;
  std::size_t next_target = 0;
  bool any = false;
  while (pos < text.size()) {
    const lines::Line line = lines::next_line(text, pos);
    pos = line.next;
    std::string content(text.substr(line.begin, line.content_end - line.begin));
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

}  // namespace detail

std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position) {
  return detail::apply_replacing_clauses(text, clauses, indicator_position, nullptr);
}

}  // namespace ostrevan::preprocess
