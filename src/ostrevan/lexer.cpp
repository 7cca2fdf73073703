/*
 * Turns COBOL source into tokens, on one thread or, for large sources, in pieces on several. The
 * entry points hand the text to lex, which runs one Lexer or splits the work. A Lexer reads
 * physical lines one by one, finds their format and code area, drops comment lines and scans the
 * rest. Its state at a line boundary can be saved as a Carry, from which another Lexer can start,
 * and two such states can be compared. TokenTextStore owns text that must outlive the call.
 */
#include "ostrevan/lexer.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrevan/core/parallel.hpp"
#include "ostrevan/lexer_parallel.hpp"
#include "ostrevan/lexer_scanner.hpp"

namespace ostrevan::lexer {

// Dense sources hold about one token per five bytes: the token's size is most of the memory a
// lex takes.
static_assert(sizeof(Token) <= 48, "keep tokens small");

namespace detail {

namespace {

// Both ends are clamped, so a stop before `begin` or past the source gives an empty or shortened
// view and no exception.
std::string_view lines_between(std::string_view source, std::size_t begin, std::size_t stop) {
  const std::size_t from = std::min(begin, source.size());
  return source.substr(from, std::clamp(stop, from, source.size()) - from);
}

}  // namespace

// Resumes at a line boundary with the state in `start`. `start.line` is the number of the last
// line already read, not of the next one. The tokens carried over are placed first in the result,
// and `seeded_` remembers how many there are.
Lexer::Lexer(std::string_view source, const LexOptions& options, const Carry& start,
             std::size_t stop, bool may_hold_directives)
    : source_(source),
      options_(options),
      tab_width_(std::clamp(options.tab_width, 1, kMaxTabWidth)),
      result_(with_room_for(estimated_tokens(lines_between(source, start.offset, stop)) +
                            start.last_token_count)),
      begin_(start.offset),
      stop_(stop),
      seeded_(start.last_token_count),
      next_offset_(start.offset),
      next_number_(start.line),
      format_changes_(options.format_changes),
      follow_directives_(options.format_changes.empty()),
      may_hold_directives_(may_hold_directives),
      directives_read_to_(start.line),
      previous_line_has_text_(start.previous_line_has_text),
      division_(start.division),
      entry_start_(start.entry_start),
      expect_picture_(start.expect_picture),
      last_word_(start.last_word),
      decimal_comma_(start.decimal_comma),
      after_options_line_(start.after_options_line),
      pseudo_text_unclosed_from_(start.pseudo_text_unclosed_from),
      exec_unclosed_from_(start.exec_unclosed_from) {
  // With a given list of format changes, that list and the caller's own setting decide the format,
  // so the carried one is ignored.
  if (follow_directives_) options_.free_format = start.free;
  for (std::size_t i = 0; i < start.last_token_count; ++i)
    result_.tokens.push_back(start.last_tokens[i]);
}

// Must save what the constructor restores: a field added to Carry needs a place here, in the
// constructor and in same_carry.
Carry Lexer::carry() const {
  Carry state;
  state.offset = next_offset_;
  state.line = next_number_;
  // Stays false when directives are not followed, so the format then cannot make two carries
  // differ.
  state.free =
      follow_directives_ && free_format_at(format_changes_, next_number_, options_.free_format);
  state.previous_line_has_text = previous_line_has_text_;
  state.division = division_;
  state.entry_start = entry_start_;
  state.expect_picture = expect_picture_;
  state.last_word = last_word_;
  state.decimal_comma = decimal_comma_;
  state.after_options_line = after_options_line_;
  state.pseudo_text_unclosed_from = pseudo_text_unclosed_from_;
  state.exec_unclosed_from = exec_unclosed_from_;
  const TokenList& tokens = result_.tokens;
  state.last_token_count = std::min<std::size_t>(tokens.size(), state.last_tokens.size());
  // Copies the newest tokens, oldest first: with 10 tokens and room for 3, those at 7, 8 and 9.
  for (std::size_t i = 0; i < state.last_token_count; ++i)
    state.last_tokens[i] = tokens[tokens.size() - state.last_token_count + i];
  return state;
}

namespace {

// The token's text is not compared.
bool same_token(const Token& a, const Token& b) {
  return a.type == b.type && a.keyword == b.keyword && a.location == b.location;
}

// The tokens before a line lead to the same tokens: the same ones, or both end with a period
// (a CBL line may follow; a DECIMAL-POINT before the period is too far back to count).
bool same_last_tokens(const Carry& a, const Carry& b) {
  if (a.last_token_count > 0 && b.last_token_count > 0 &&
      a.last_tokens[a.last_token_count - 1].type == TokenType::PERIOD &&
      b.last_tokens[b.last_token_count - 1].type == TokenType::PERIOD) {
    return true;
  }
  if (a.last_token_count != b.last_token_count) return false;
  for (std::size_t i = 0; i < a.last_token_count; ++i) {
    if (!same_token(a.last_tokens[i], b.last_tokens[i])) return false;
  }
  return true;
}

}  // namespace

// The plain fields are compared first, so the walk over tokens happens only when they all agree.
bool same_carry(const Carry& a, const Carry& b) {
  return a.offset == b.offset && a.line == b.line && a.free == b.free &&
         a.previous_line_has_text == b.previous_line_has_text && a.division == b.division &&
         a.entry_start == b.entry_start && a.expect_picture == b.expect_picture &&
         a.last_word == b.last_word && a.decimal_comma == b.decimal_comma &&
         a.after_options_line == b.after_options_line &&
         a.pseudo_text_unclosed_from == b.pseudo_text_unclosed_from &&
         a.exec_unclosed_from == b.exec_unclosed_from && same_last_tokens(a, b);
}

bool Lexer::is_comment(const Line& line) const {
  // Comes before the test for free format, because directive lines hold no code in either format.
  if (line.directive) return true;
  // Free format has no indicator column, so there is nothing here to mark the line as a comment.
  if (line.free) return false;
  const char indicator = line.indicator;
  const bool comment = indicator == '*' || indicator == '/' ||
                       ((indicator == 'D' || indicator == 'd') && !options_.debugging_lines);
  if (!comment) return false;
  // "CBL NODYNAM" from column 1 puts a letter of its options in column 7.
  std::size_t first = 0;
  while (first + 1 < kIndicatorColumn && first < line.text.size() && is_blank(line.text[first]))
    ++first;
  // `first` counts from 0, so first + 1 is the column. When nothing stands before the indicator,
  // it marks a comment. Otherwise the line is kept only if an options word starts at `first`, as
  // in "CBL NODYNAM", where the D of NODYNAM falls in column 7.
  return first + 1 >= kIndicatorColumn || options_word_length(line.text, first, line.code_end) == 0;
}

// Fills `line` from the physical line at `offset`. The end is found first, then tabs are expanded,
// then format and areas are set, because columns count after expansion and set_areas reads the
// format chosen by read_format.
void Lexer::load(Line& line, std::size_t offset, int number) {
  const char* data = source_.data();
  const std::size_t size = source_.size();
  // A line of plain ASCII ending in '\n' needs just this one scan; the flags below keep their
  // starting values.
  std::size_t end = plain_run_end(data, offset, size);
  std::size_t next = end + 1;
  bool has_tab = false;
  bool has_return = false;
  bool ascii = true;
  // The last line has no line end, so `next` must not point past the source.
  if (end == size) {
    next = size;
  } else if (data[end] != '\n') {  // some other byte below 0x20 or above 0x7F: look closer
    end = size;
    next = size;
    if (const void* newline = std::memchr(data + offset, '\n', size - offset)) {
      end = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
      next = end + 1;
      // The test against `offset` keeps an empty line from looking at a byte of the line before.
      if (end > offset && data[end - 1] == '\r') --end;
    }
    scan_bytes(data + offset, end - offset, has_tab, has_return, ascii);
  }
  // The return of a "\r\n" pair was already cut off, so one found here stands alone, and memchr
  // cannot come back empty. The flags were taken up to the '\n' and may describe bytes now outside
  // the line; that only costs the slower path.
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
  // The Line object is reused, so its column cache must go back to the first byte.
  line.cached_pos = 0;
  line.cached_column = 1;
  line.text = std::string_view(source_.data() + offset, end - offset);
  if (has_tab) {
    expand_tabs(line.text, line.scratch);
    // The text now points into the line's own buffer and not into the source, so it lasts only
    // until that buffer is filled again.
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
    // Any format directive marks the line, even when its format is not followed.
    line.directive = named.has_value();
    // A directive names the format of its own line (which holds no code) and those after it.
    if (named && follow_directives_ && line.number > directives_read_to_)
      format_changes_.push_back({line.number, *named});
  }
  // Remembers the furthest line looked at, so a line loaded again after reset_to does not add its
  // change twice.
  directives_read_to_ = std::max(directives_read_to_, line.number);
  // Looked up after the push above, so a directive already governs its own line.
  line.free = format_changes_.empty()
                  ? options_.free_format
                  : free_format_at(format_changes_, line.number, options_.free_format);
  if (line.free) result_.free_format_lines = true;
}

inline void Lexer::set_areas(Line& line) const {
  const std::size_t length = line.text.size();
  if (line.free) {
    // The blank indicator lets free lines pass check_indicator without a report.
    line.indicator = ' ';
    line.code_begin = 0;
    line.code_end = length;
    line.area_b = 0;
    return;
  }
  // Here a column is a byte offset plus one. Short lines clamp to their length, which leaves the
  // code area empty.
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
  // One pass finds the four columns in rising order; those past the end keep `length`. An é in
  // column 1 moves column 7 from byte 6 to byte 7.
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
      // Fills up to the next tab stop: with width 8, a tab at column 3 gives 5 spaces and one at
      // column 8 gives 8. The constructor keeps the width at 1 or more, so the remainder is
      // defined.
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

// Loads lines that start before `limit` until one is not a comment, and leaves it in peek_line_.
// In that case next_offset_ and next_number_ stay where they were, so the position moves only once
// the line is taken.
[[gnu::always_inline]] inline Line* Lexer::read_lines(std::size_t limit) {
  std::size_t offset = next_offset_;
  int number = next_number_;
  const std::size_t end = std::min(limit, source_.size());
  while (offset < end) {
    load(*peek_line_, offset, ++number);
    offset = peek_line_->next;
    if (!is_comment(*peek_line_)) {
      peek_valid_ = true;
      return peek_line_;
    }
  }
  next_offset_ = offset;  // only comment lines were left before the limit
  next_number_ = number;
  return nullptr;
}

Line* Lexer::read_code_line(std::size_t limit) {
  return read_lines(limit);
}

void Lexer::lex_lines() {
  while (load_next_top_line()) {
    if (scan_compiler_options_line()) {
      // An options line counts as text for a continuation line after it, though it skips
      // scan_tokens.
      previous_line_has_text_ = true;
      continue;
    }
    start_line();
    scan_tokens();
    // Updated only after the scan, because check_indicator needs the value of the line before.
    previous_line_has_text_ = line_has_text_;
  }
}

// Goes back to a marked place by reading its line again. The number is set one lower because
// read_lines adds one before loading.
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
    // A problem is only reported; the line is still scanned.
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
  // Values past the table give an empty name. The table must keep the order of the enum, since the
  // three functions here convert by index.
  return index < detail::kTypeNames.size() ? detail::kTypeNames[index] : std::string_view{};
}

std::optional<TokenType> token_type_from_name(std::string_view text) {
  for (std::size_t i = 0; i < detail::kTypeNames.size(); ++i) {
    if (detail::kTypeNames[i] == text) return static_cast<TokenType>(i);
  }
  return std::nullopt;
}

const std::vector<TokenType>& all_token_types() {
  // Built on the first call and shared afterwards; the language makes this initialization happen
  // once even with several threads.
  static const std::vector<TokenType> types = [] {
    std::vector<TokenType> all;
    for (std::size_t i = 0; i < detail::kTypeNames.size(); ++i)
      all.push_back(static_cast<TokenType>(i));
    return all;
  }();
  return types;
}

bool is_verb(TokenType type) {
  // Relies on the enum keeping its verbs together from ACCEPT to WRITE: a verb declared outside
  // that range would not be recognized.
  return type >= TokenType::ACCEPT && type <= TokenType::WRITE;
}

namespace {

LexResult lex(std::string_view source, const LexOptions& options,
              std::shared_ptr<TokenTextStore> store) {
  // Small sources do not even ask for the worker count, and a single worker also takes the plain
  // path below.
  if (source.size() >= detail::kParallelMinimumBytes) {
    const unsigned workers = core::worker_count(options.threads);
    if (workers > 1) {
      return detail::tokenize_in_pieces(source, options,
                                        detail::piece_starts(source, options, workers), workers,
                                        std::move(store));
    }
  }
  return detail::Lexer(source, options, std::move(store)).run();
}

}  // namespace

LexResult tokenize(std::string_view source, const LexOptions& options) {
  // No store is passed, and the source is not copied here.
  return lex(source, options, nullptr);
}

LexResult tokenize_owned(std::string source, const LexOptions& options) {
  auto store = std::make_shared<TokenTextStore>();
  store->source = std::move(source);
  // The view is taken after the move: a short string keeps its characters inside the object, so a
  // view of the parameter would point at the wrong place. The store lives on the heap, so handing
  // over its pointer leaves the text where it is.
  const std::string_view text = store->source;
  return lex(text, options, std::move(store));
}

// Takes over the chunks of `other` but not its `source`. The characters do not move, so views into
// them stay valid, and this store goes on filling its own current chunk.
void TokenTextStore::adopt(TokenTextStore& other) {
  chunks_.insert(chunks_.end(), std::make_move_iterator(other.chunks_.begin()),
                 std::make_move_iterator(other.chunks_.end()));
  other.chunks_.clear();
  other.next_ = nullptr;
  // Makes the next keep() of `other` allocate, so it does not write into a chunk it gave away.
  other.left_ = 0;
}

std::string_view TokenTextStore::keep(std::string_view text) {
  if (text.empty()) return std::string_view("", 0);
  // The rest of the old chunk is given up. With 100 bytes left, a text of 200 opens a chunk of
  // 65536 and leaves 65336; a text above 64 KiB gets a chunk of its own size.
  if (text.size() > left_) {
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    const std::size_t size = std::max(kChunk, text.size());
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = chunks_.back().get();
    left_ = size;
  }
  // Growing the vector moves only the pointers to the chunks, so views returned earlier stay
  // valid.
  char* copy = next_;
  std::memcpy(copy, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return {copy, text.size()};
}

}  // namespace ostrevan::lexer
