#include "ostrevan/lexer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/lexer_scanner.hpp"

namespace ostrevan::lexer {

// Dense sources hold about one token per five bytes: the token's size is most of the memory a
// lex takes.
static_assert(sizeof(Token) <= 48, "keep tokens small");

namespace detail {

bool Lexer::is_comment(const Line& line) const {
  if (line.directive) return true;
  if (line.free) return false;
  const char indicator = line.indicator;
  const bool comment = indicator == '*' || indicator == '/' ||
                       ((indicator == 'D' || indicator == 'd') && !options_.debugging_lines);
  if (!comment) return false;
  // "CBL NODYNAM" from column 1 puts a letter of its options in column 7.
  std::size_t first = 0;
  while (first + 1 < kIndicatorColumn && first < line.text.size() && is_blank(line.text[first]))
    ++first;
  return first + 1 >= kIndicatorColumn || options_word_length(line.text, first, line.code_end) == 0;
}

void Lexer::load(Line& line, std::size_t offset, int number) {
  const char* data = source_.data();
  const std::size_t size = source_.size();
  std::size_t end = plain_run_end(data, offset, size);
  std::size_t next = end + 1;
  bool has_tab = false;
  bool has_return = false;
  bool ascii = true;
  if (end == size) {
    next = size;
  } else if (data[end] != '\n') {  // some other byte below 0x20 or above 0x7F: look closer
    end = size;
    next = size;
    if (const void* newline = std::memchr(data + offset, '\n', size - offset)) {
      end = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
      next = end + 1;
      if (end > offset && data[end - 1] == '\r') --end;
    }
    scan_bytes(data + offset, end - offset, has_tab, has_return, ascii);
  }
  if (has_return) {  // a lone carriage return also ends a line
    end = static_cast<std::size_t>(
        static_cast<const char*>(std::memchr(data + offset, '\r', end - offset)) - data);
    next = end + 1;
  }
  if (!ascii) {
    // U+0085 NEXT LINE: the EBCDIC new-line character after decoding.
    for (std::size_t i = offset; i + 1 < end; ++i) {
      if (static_cast<unsigned char>(data[i]) == 0xC2 &&
          static_cast<unsigned char>(data[i + 1]) == 0x85) {
        end = i;
        next = i + 2;
        break;
      }
    }
  }
  line.offset = offset;
  line.next = next;
  line.number = number;
  line.ascii = ascii;
  line.cached_pos = 0;
  line.cached_column = 1;
  line.text = std::string_view(source_.data() + offset, end - offset);
  if (has_tab) {
    expand_tabs(line.text, line.scratch);
    line.text = line.scratch;
  }
  read_format(line);
  set_areas(line);
  line.text_end = trailing_spaces_begin(line.text.data(), line.code_begin, line.code_end);
}

inline void Lexer::read_format(Line& line) {
  line.directive = false;
  if (may_hold_directives_ && line.text.find(">>") != std::string_view::npos) {
    const std::optional<bool> named = source_format_directive(line.text);
    line.directive = named.has_value();
    // A directive names the format of its own line (which holds no code) and those after it.
    if (named && follow_directives_ && line.number > directives_read_to_)
      format_changes_.push_back({line.number, *named});
  }
  directives_read_to_ = std::max(directives_read_to_, line.number);
  line.free = format_changes_.empty()
                  ? options_.free_format
                  : free_format_at(format_changes_, line.number, options_.free_format);
  if (line.free) result_.free_format_lines = true;
}

inline void Lexer::set_areas(Line& line) const {
  const std::size_t length = line.text.size();
  if (line.free) {
    line.indicator = ' ';
    line.code_begin = 0;
    line.code_end = length;
    line.area_b = 0;
    return;
  }
  if (line.ascii) {
    line.indicator = length >= kIndicatorColumn ? line.text[kIndicatorColumn - 1] : ' ';
    line.code_begin = std::min<std::size_t>(kAreaAColumn - 1, length);
    line.code_end = std::min<std::size_t>(kRightMargin, length);
    line.area_b = std::min<std::size_t>(kAreaBColumn - 1, line.code_end);
    return;
  }
  // Areas by character count.
  std::size_t offsets[4] = {length, length, length, length};  // columns 7, 8, 12, 73
  constexpr int kColumns[4] = {kIndicatorColumn, kAreaAColumn, kAreaBColumn, kRightMargin + 1};
  int column = 0;
  int found = 0;
  for (std::size_t i = 0; i < length && found < 4; i += char_length(line.text, i)) {
    ++column;
    if (column == kColumns[found]) offsets[found++] = i;
  }
  line.indicator = offsets[0] < length ? line.text[offsets[0]] : ' ';
  line.code_begin = offsets[1];
  line.code_end = offsets[3];
  line.area_b = std::min(offsets[2], line.code_end);
}

void Lexer::expand_tabs(std::string_view text, std::string& out) const {
  out.clear();
  int column = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\t') {
      const int spaces = tab_width_ - column % tab_width_;
      out.append(static_cast<std::size_t>(spaces), ' ');
      column += spaces;
      ++i;
    } else {
      const std::size_t length = char_length(text, i);
      out.append(text.substr(i, length));
      ++column;
      i += length;
    }
  }
}

Line* Lexer::read_code_line() {
  std::size_t offset = next_offset_;
  int number = next_number_;
  while (offset < source_.size()) {
    load(*peek_line_, offset, ++number);
    offset = peek_line_->next;
    if (!is_comment(*peek_line_)) {
      peek_valid_ = true;
      return peek_line_;
    }
  }
  next_offset_ = offset;  // only comment lines were left
  next_number_ = number;
  return nullptr;
}

void Lexer::reset_to(const Mark& mark) {
  peek_valid_ = false;
  next_offset_ = mark.offset;
  next_number_ = mark.number - 1;
  load_next_code_line();
  line_has_text_ = true;
  pos_ = mark.pos;
}

void Lexer::check_indicator() {
  const char indicator = line_->indicator;
  if (indicator == '-') {
    if (!previous_line_has_text_) {
      diagnose(Code::continuation_without_line, "Continuation line with nothing to continue",
               line_->number, kIndicatorColumn);
    }
  } else if (indicator != ' ' && indicator != 'D' && indicator != 'd') {
    diagnose(Code::invalid_indicator,
             "Invalid indicator " + show_character(indicator) + " in column 7", line_->number,
             kIndicatorColumn);
  }
}

}  // namespace detail

std::string_view name(TokenType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < detail::kTypeNames.size() ? detail::kTypeNames[index] : std::string_view{};
}

std::optional<TokenType> token_type_from_name(std::string_view text) {
  for (std::size_t i = 0; i < detail::kTypeNames.size(); ++i) {
    if (detail::kTypeNames[i] == text) return static_cast<TokenType>(i);
  }
  return std::nullopt;
}

const std::vector<TokenType>& all_token_types() {
  static const std::vector<TokenType> types = [] {
    std::vector<TokenType> all;
    for (std::size_t i = 0; i < detail::kTypeNames.size(); ++i)
      all.push_back(static_cast<TokenType>(i));
    return all;
  }();
  return types;
}

bool is_verb(TokenType type) {
  return type >= TokenType::ACCEPT && type <= TokenType::WRITE;
}

LexResult tokenize(std::string_view source, const LexOptions& options) {
  return detail::Lexer(source, options).run();
}

LexResult tokenize_owned(std::string source, const LexOptions& options) {
  auto store = std::make_shared<TokenTextStore>();
  store->source = std::move(source);
  const std::string_view text = store->source;
  return detail::Lexer(text, options, std::move(store)).run();
}

std::string_view TokenTextStore::keep(std::string_view text) {
  if (text.empty()) return std::string_view("", 0);
  if (text.size() > left_) {
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    const std::size_t size = std::max(kChunk, text.size());
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = chunks_.back().get();
    left_ = size;
  }
  char* copy = next_;
  std::memcpy(copy, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return {copy, text.size()};
}

}  // namespace ostrevan::lexer
