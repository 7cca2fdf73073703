#pragma once

// The lexer's keyword roles and its working class, shared by lexer.cpp (lines
// and layout) and lexer_scanning.cpp (tokens).

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_chars.hpp"
#include "ostrevan/lexer_keywords.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ostrevan::lexer::detail {

using Code = core::DiagnosticCode;

inline constexpr std::array kTypeNames = {
#define OSTREVAN_TOKEN_NAME(member, text) std::string_view{text},
    OSTREVAN_TOKEN_TYPES(OSTREVAN_TOKEN_NAME)
#undef OSTREVAN_TOKEN_NAME
};

// Words the lexer itself reacts to; they still reach the token list with their type.
enum class Word : std::uint8_t {
  kNone,
  kPicture,
  kIs,
  kExec,
  kData,
  kDivision,
  kIdentification,
  kEnvironment,
  kProcedure,
  kCommentParagraph,
  kListingControl,
  kLiteralPrefix,
};

// What the lexer does with a keyword: the token type it gets and the role it plays here.
struct WordRole {
  TokenType type = TokenType::IDENTIFIER;
  Word word = Word::kNone;
};

inline constexpr std::array<WordRole, kKeywordCount + 1> kWordRoles = [] {
  std::array<WordRole, kKeywordCount + 1> roles{};
  const auto set = [&roles](Keyword keyword, TokenType type, Word word) {
    roles[static_cast<std::size_t>(keyword)] = {type, word};
  };
  // Reserved words with a token type of their own: the enumerators share their names.
#define OSTREVAN_RESERVED(name) set(Keyword::name, TokenType::name, Word::kNone)
  OSTREVAN_RESERVED(AT);
  OSTREVAN_RESERVED(BY);
  OSTREVAN_RESERVED(ELSE);
  OSTREVAN_RESERVED(END_EVALUATE);
  OSTREVAN_RESERVED(END_IF);
  OSTREVAN_RESERVED(END_PERFORM);
  OSTREVAN_RESERVED(FROM);
  OSTREVAN_RESERVED(INVALID);
  OSTREVAN_RESERVED(NOT);
  OSTREVAN_RESERVED(OMITTED);
  OSTREVAN_RESERVED(ON);
  OSTREVAN_RESERVED(TO);
  OSTREVAN_RESERVED(USING);
  OSTREVAN_RESERVED(VALUE);
  OSTREVAN_RESERVED(WHEN);
  OSTREVAN_RESERVED(WITH);
  OSTREVAN_RESERVED(ACCEPT);
  OSTREVAN_RESERVED(ADD);
  OSTREVAN_RESERVED(CALL);
  OSTREVAN_RESERVED(CANCEL);
  OSTREVAN_RESERVED(CLOSE);
  OSTREVAN_RESERVED(COMPUTE);
  OSTREVAN_RESERVED(CONTINUE);
  OSTREVAN_RESERVED(DELETE);
  OSTREVAN_RESERVED(DISPLAY);
  OSTREVAN_RESERVED(DIVIDE);
  OSTREVAN_RESERVED(ENTRY);
  OSTREVAN_RESERVED(EVALUATE);
  OSTREVAN_RESERVED(EXIT);
  OSTREVAN_RESERVED(GO);
  OSTREVAN_RESERVED(GOBACK);
  OSTREVAN_RESERVED(IF);
  OSTREVAN_RESERVED(INITIALIZE);
  OSTREVAN_RESERVED(INSPECT);
  OSTREVAN_RESERVED(INVOKE);
  OSTREVAN_RESERVED(MERGE);
  OSTREVAN_RESERVED(MOVE);
  OSTREVAN_RESERVED(MULTIPLY);
  OSTREVAN_RESERVED(OPEN);
  OSTREVAN_RESERVED(PERFORM);
  OSTREVAN_RESERVED(READ);
  OSTREVAN_RESERVED(RELEASE);
  OSTREVAN_RESERVED(RETURN);
  OSTREVAN_RESERVED(REWRITE);
  OSTREVAN_RESERVED(SEARCH);
  OSTREVAN_RESERVED(SET);
  OSTREVAN_RESERVED(SORT);
  OSTREVAN_RESERVED(START);
  OSTREVAN_RESERVED(STOP);
  OSTREVAN_RESERVED(STRING);
  OSTREVAN_RESERVED(SUBTRACT);
  OSTREVAN_RESERVED(UNLOCK);
  OSTREVAN_RESERVED(UNSTRING);
  OSTREVAN_RESERVED(WRITE);
#undef OSTREVAN_RESERVED
  const auto role = [&set](Keyword keyword, Word word) {
    set(keyword, TokenType::IDENTIFIER, word);
  };
  role(Keyword::PIC, Word::kPicture);
  role(Keyword::PICTURE, Word::kPicture);
  role(Keyword::IS, Word::kIs);
  role(Keyword::EXEC, Word::kExec);
  role(Keyword::DATA, Word::kData);
  role(Keyword::DIVISION, Word::kDivision);
  role(Keyword::IDENTIFICATION, Word::kIdentification);
  role(Keyword::ID, Word::kIdentification);
  role(Keyword::ENVIRONMENT, Word::kEnvironment);
  role(Keyword::PROCEDURE, Word::kProcedure);
  for (Keyword keyword : {Keyword::AUTHOR, Keyword::INSTALLATION, Keyword::DATE_WRITTEN,
                          Keyword::DATE_COMPILED, Keyword::SECURITY, Keyword::REMARKS})
    role(keyword, Word::kCommentParagraph);
  for (Keyword keyword : {Keyword::EJECT, Keyword::SKIP1, Keyword::SKIP2, Keyword::SKIP3})
    role(keyword, Word::kListingControl);
  for (Keyword keyword : {Keyword::X, Keyword::N, Keyword::G, Keyword::Z, Keyword::U, Keyword::NX})
    role(keyword, Word::kLiteralPrefix);
  return roles;
}();

inline const WordRole& role_of(Keyword keyword) {
  return kWordRoles[static_cast<std::size_t>(keyword)];
}

// Length of "CBL" or "PROCESS" (any case) at `pos` when a blank or `end` follows; 0 otherwise.
inline std::size_t options_word_length(std::string_view text, std::size_t pos, std::size_t end) {
  if (pos >= end) return 0;
  const char first = static_cast<char>(text[pos] | 0x20);  // only 'C' and 'c' give 'c'
  if (first != 'c' && first != 'p') return 0;
  for (const std::string_view word : {std::string_view("CBL"), std::string_view("PROCESS")}) {
    const std::size_t after = pos + word.size();
    if (after <= end && core::text::equals_ascii_upper(text.substr(pos, word.size()), word) &&
        (after == end || is_blank(text[after]))) {
      return word.size();
    }
  }
  return 0;
}

inline constexpr int kIndicatorColumn = 7;
inline constexpr int kMaxTabWidth = 80;
inline constexpr int kAreaAColumn = 8;
inline constexpr int kAreaBColumn = 12;
inline constexpr int kRightMargin = 72;

// One physical line, prepared for scanning.
struct Line {
  std::size_t offset = 0;  // of its first byte in the source
  std::size_t next = 0;    // offset of the following line
  int number = 0;
  std::string_view text;  // tabs expanded, no line break
  std::string scratch;    // the text with its tabs expanded, where it has any
  bool ascii = true;
  // Read in free format; a >>SOURCE directive line holds no code.
  bool free = false;
  bool directive = false;
  char indicator = ' ';
  std::size_t code_begin = 0;
  std::size_t code_end = 0;
  std::size_t area_b = 0;    // byte offset of column 12 (or code_end)
  std::size_t text_end = 0;  // just after the last non-blank character of the code area
  // Column cache for lines with multi-byte characters.
  std::size_t cached_pos = 0;
  int cached_column = 1;

  int column(std::size_t pos) { return ascii ? static_cast<int>(pos) + 1 : counted_column(pos); }

  [[gnu::noinline]] int counted_column(std::size_t pos) {
    if (pos < cached_pos) {
      cached_pos = 0;
      cached_column = 1;
    }
    std::size_t i = cached_pos;
    while (i < pos && i < text.size()) {
      i += char_length(text, i);
      ++cached_column;
    }
    cached_pos = i;
    return cached_column;
  }
};

enum class Division : std::uint8_t { kNone, kIdentification, kEnvironment, kData, kProcedure };

inline constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// What the lexer carries from the end of one line to the next line it reads. Lexing from a line
// on depends on nothing else, so a text lexed in pieces gives the tokens of one pass when each
// piece starts in the state the piece before ended in.
struct Carry {
  std::size_t offset = 0;  // of the next line to read
  int line = 0;            // lines before it
  // The format in force, when the lexer follows the text's directives.
  bool free = false;
  bool previous_line_has_text = false;
  Division division = Division::kNone;
  bool entry_start = true;
  bool expect_picture = false;
  Word last_word = Word::kNone;
  bool decimal_comma = false;
  bool after_options_line = false;
  std::size_t pseudo_text_unclosed_from = kNowhere;
  std::size_t exec_unclosed_from = kNowhere;
  // The last tokens before the line, oldest first: what a CBL line and DECIMAL-POINT IS COMMA
  // look back at.
  std::array<Token, 2> last_tokens{};
  std::size_t last_token_count = 0;
};

// Whether lexing from `a` gives what lexing from `b` gives.
bool same_carry(const Carry& a, const Carry& b);

// 'x' for a printable character, 0xNN otherwise.
inline std::string show_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// Where page faults are expensive (virtual machines), faulting the token array in 4 KiB pages
// costs more than lexing the lines. Large token buffers therefore ask for transparent huge
// pages.
inline void advise_huge_pages(const TokenList& tokens) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kMinimumBytes = std::size_t{32} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::size_t bytes = tokens.capacity() * sizeof(Token);
  if (bytes < kMinimumBytes) return;
  const auto base = reinterpret_cast<std::uintptr_t>(tokens.data());
  const std::uintptr_t begin = (base + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (base + bytes) & ~(kHugePage - 1);
  // Advice only: lexing works the same when the kernel declines it.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)tokens;
#endif
}

// Room for the tokens of `source`: the token starts counted in samples spread over the text,
// with a margin. Reserved memory that no token reaches is never touched, so erring high costs
// address space only; a source denser than its samples grows the array (see Lexer::add).
inline std::size_t estimated_tokens(std::string_view source) {
  constexpr std::size_t kWindow = 4096;
  constexpr std::size_t kWindows = 32;
  if (source.size() <= kWindow * kWindows) return source.size() / 2 + 16;
  std::size_t starts = 0;
  const std::size_t stride = source.size() / kWindows;
  for (std::size_t w = 0; w < kWindows; ++w) {
    const std::string_view window = source.substr(w * stride, kWindow);
    bool after_gap = true;
    for (const char c : window) {
      const bool gap = c == ' ' || c == '\n' || c == '\r';
      if (!gap && (after_gap || !is_word_char(c))) ++starts;
      after_gap = gap;
    }
  }
  return starts * (source.size() / (kWindow * kWindows)) * 5 / 4 + 1024;
}

inline LexResult with_room_for(std::size_t tokens) {
  LexResult result;
  result.tokens.reserve(tokens);
  advise_huge_pages(result.tokens);
  return result;
}

// Hidden: the calls between its members stay direct and may be inlined inside the library.
class [[gnu::visibility("hidden")]] Lexer {
 public:
  Lexer(std::string_view source, const LexOptions& options,
        std::shared_ptr<TokenTextStore> store = nullptr)
      : source_(source),
        options_(options),
        tab_width_(std::clamp(options.tab_width, 1, kMaxTabWidth)),
        result_(with_room_for(estimated_tokens(source))),
        format_changes_(options.format_changes),
        follow_directives_(options.format_changes.empty()),
        may_hold_directives_(source.find(">>") != std::string_view::npos) {
    if (store) result_.tokens.use_store(std::move(store));
  }

  // Lexes the lines from `start` on that begin before `stop`; the tokens of `start` come first
  // in the result (see seeded()).
  Lexer(std::string_view source, const LexOptions& options, const Carry& start, std::size_t stop,
        bool may_hold_directives);

  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  LexResult run() {
    lex_lines();
    return std::move(result_);
  }

  // Lexes up to the stop; result() and carry() tell the outcome.
  void lex_lines();

  LexResult& result() {
    return result_;
  }
  // The tokens of the start state that lead the result.
  std::size_t seeded() const {
    return seeded_;
  }
  // The state after the lines lexed.
  Carry carry() const;
  // Whether the lines lexed set the division, or the format by a directive.
  bool division_named() const {
    return division_named_;
  }
  bool format_named() const {
    return follow_directives_ && !format_changes_.empty() &&
           format_changes_.front().line <= next_number_;
  }

 private:
  // ---- lines -------------------------------------------------------------------------------

  bool is_comment(const Line& line) const;

  // Splits off the physical line at `offset` and prepares its areas.
  void load(Line & line, std::size_t offset, int number);
  // Sets the line's format and notes a >>SOURCE directive on it.
  void read_format(Line & line);
  void set_areas(Line & line) const;
  void expand_tabs(std::string_view text, std::string & out) const;

  // The next line that is not a comment line, prepared in the look-ahead slot; nullptr at the end.
  Line* peek_code_line() {
    return peek_valid_ ? peek_line_ : read_code_line(source_.size());
  }
  // Reads lines from the next one on that start before `limit`.
  Line* read_code_line(std::size_t limit);
  // read_code_line, inline in the line loop.
  Line* read_lines(std::size_t limit);

  // load_next_code_line for a line that starts before the stop.
  bool load_next_top_line() {
    if (peek_valid_ && peek_line_->offset >= stop_) peek_valid_ = false;
    if (!peek_valid_ && read_lines(stop_) == nullptr) return false;
    return load_next_code_line();
  }

  // Makes the next non-comment line current; false at the end of the text.
  bool load_next_code_line() {
    if (peek_code_line() == nullptr) return false;
    std::swap(line_, peek_line_);
    peek_valid_ = false;
    next_offset_ = line_->next;
    next_number_ = line_->number;
    line_has_text_ = false;
    return true;
  }

  bool next_is_continuation() {
    if (line_->free) return false;
    const Line* next = peek_code_line();
    return next != nullptr && !next->free && next->indicator == '-';
  }

  struct Mark {
    std::size_t offset;
    int number;
    std::size_t pos;
  };

  Mark mark() const {
    return {line_->offset, line_->number, pos_};
  }

  void reset_to(const Mark& mark);

  bool rest_is_blank(std::size_t from) const {
    return from >= line_->text_end;
  }

  // The code area from `from` on without its trailing blanks.
  std::string_view rest_of_code(std::size_t from) const {
    return from < line_->text_end ? line_->text.substr(from, line_->text_end - from)
                                  : std::string_view();
  }

  std::size_t first_nonblank(std::size_t from) const {
    // The code area is blank from text_end on.
    while (from < line_->text_end && is_blank(line_->text[from]))
      ++from;
    return from < line_->text_end ? from : std::max(from, line_->code_end);
  }
  void start_line() {
    pos_ = line_->code_begin;
    if (!line_->free && line_->indicator != ' ') check_indicator();
  }
  // Reports a continuation line with nothing to continue and an unknown indicator.
  void check_indicator();

  // ---- output ------------------------------------------------------------------------------

  void diagnose(core::DiagnosticCode code, std::string message, int line, int column) {
    result_.diagnostics.push_back(
        core::Diagnostic::warning(code, std::move(message), core::SourceLocation(line, column)));
  }

  // `text` where it lives in the source, else a copy in the token list's store.
  std::string_view keep(std::string_view text) {
    const auto* source_begin = source_.data();
    if (text.data() >= source_begin && text.data() + text.size() <= source_begin + source_.size())
      return text;
    return keep_copy(text);
  }

  [[gnu::noinline]] std::string_view keep_copy(std::string_view text) {
    return result_.tokens.text_store().keep(text);
  }

  // Appends a token whose value the caller sets; after_emit() then updates the lexer state.
  Token& add(TokenType type, core::SourceLocation where) {
    if (result_.tokens.size() == result_.tokens.capacity()) grow();
    Token& token = result_.tokens.emplace_back();
    token.type = type;
    token.keyword = Keyword::none;
    token.location.emplace(where);
    return token;
  }

  // A source denser than the estimate: room for the rest at the density seen so far, so that
  // the array moves once rather than at every doubling.
  [[gnu::noinline, gnu::cold]] void grow() {
    const std::size_t size = result_.tokens.size();
    const std::size_t lexed = std::max<std::size_t>(line_->offset - begin_, 1);
    const double per_byte = static_cast<double>(size) / static_cast<double>(lexed);
    const std::size_t end = std::min(stop_, source_.size());
    const auto expected = static_cast<std::size_t>(per_byte * static_cast<double>(end - begin_));
    result_.tokens.reserve(std::max(size * 2, expected + expected / 4 + 1024));
    advise_huge_pages(result_.tokens);
  }

  void emit(TokenType type, std::string_view value, core::SourceLocation where,
            Word word = Word::kNone, Keyword keyword = Keyword::none) {
    Token& token = add(type, where);
    token.value = keep(value);
    token.keyword = keyword;
    after_emit(type, word);
  }

  void emit(TokenType type, std::string_view value, std::string_view raw,
            core::SourceLocation where) {
    Token& token = add(type, where);
    token.value = keep(value);
    token.raw_value = keep(raw);
    after_emit(type, Word::kNone);
  }

  void after_emit(TokenType type, Word word) {
    if (word == Word::kNone && type != TokenType::PERIOD) {  // most tokens
      expect_picture_ = false;
      entry_start_ = false;
      last_word_ = Word::kNone;
      return;
    }
    after_keyword_or_period(type, word);
  }

  [[gnu::noinline]] void after_keyword_or_period(TokenType type, Word word) {
    if (word == Word::kDivision) {
      switch (last_word_) {
        case Word::kIdentification:
          division_ = Division::kIdentification;
          division_named_ = true;
          break;
        case Word::kEnvironment:
          division_ = Division::kEnvironment;
          division_named_ = true;
          break;
        case Word::kData:
          division_ = Division::kData;
          division_named_ = true;
          break;
        case Word::kProcedure:
          division_ = Division::kProcedure;
          division_named_ = true;
          break;
        default:
          break;
      }
    }
    if (word == Word::kPicture) {
      expect_picture_ = true;
    } else if (word != Word::kIs) {
      expect_picture_ = false;
    }
    if (type == TokenType::PERIOD) {
      entry_start_ = true;
    } else if (word != Word::kListingControl) {
      entry_start_ = false;
    }
    const Word previous = last_word_;
    last_word_ = word;
    if (type == TokenType::PERIOD && previous == Word::kCommentParagraph &&
        division_ == Division::kIdentification) {
      scan_comment_entry();
    }
  }

  void emit_simple(TokenType type, std::size_t begin, std::size_t end) {
    const core::SourceLocation where = location(begin);
    pos_ = end;  // before emit: a comment-entry continues from here
    emit(type, std::string_view(line_->text.data() + begin, end - begin), where);
  }

  core::SourceLocation location(std::size_t pos) {
    return {line_->number, line_->column(pos)};
  }

  // ---- scanning ----------------------------------------------------------------------------

  void scan_tokens();

  // Past a run of spaces eight at a time; stops at text_end or at any other character.
  std::size_t skip_spaces(std::size_t pos) const;
  bool starts_word(std::size_t pos, std::string_view upper) const;
  // The word at pos_, which starts with `first`, is IS or SYMBOL: no picture string yet.
  bool starts_picture_clause_word(char first) const;
  std::size_t word_end(std::size_t pos) const;

  // A sign directly before digits, after a separator, belongs to a numeric literal.
  bool starts_signed_number() const;

  // A CBL or PROCESS line before a program: the word and a COMMENT_ENTRY with its options.
  bool scan_compiler_options_line() {
    const bool lone_allowed = result_.tokens.empty() || after_options_line_;
    const bool allowed = lone_allowed || result_.tokens.back().type == TokenType::PERIOD;
    after_options_line_ = false;
    if (!allowed) return false;
    const std::string_view text = line_->text;
    const std::size_t end = line_->code_end;
    std::size_t word = 0;
    while (word < end && is_blank(text[word]))
      ++word;
    std::size_t length = options_word_length(text, word, end);
    if (length == 0 && !line_->free && word < line_->code_begin && line_->indicator == ' ') {
      word = first_nonblank(line_->code_begin);  // after a sequence number
      length = options_word_length(text, word, end);
    }
    return length != 0 && scan_compiler_options(word, length, lone_allowed);
  }
  // The options line whose CBL or PROCESS, `length` bytes, starts at `word`; `lone_allowed`:
  // the word without options is one too.
  bool scan_compiler_options(std::size_t word, std::size_t length, bool lone_allowed);

  // The decimal point of numeric literals: '.', or ',' after DECIMAL-POINT IS COMMA.
  bool is_decimal_mark(char c) const {
    return c == '.' || (c == ',' && decimal_comma_);
  }
  // A decimal mark that ends the line's text, continued by a '-' line that starts with a digit.
  bool mark_continues_number(std::size_t mark);
  // DECIMAL-POINT [IS] COMMA ends at the token just emitted, the word COMMA.
  void note_decimal_point_clause();

  // Numeric literal at `begin` (sign, digit or decimal point); digits that run into letters or
  // hyphens make a word instead.
  void scan_number(std::size_t begin);
  void scan_word(std::size_t begin);

  // Emits the word or number at [begin, end), joined with its continuation when the next line
  // continues it.
  void finish_character_string(std::size_t begin, std::size_t end);
  std::size_t continuation_piece_end(std::size_t pos, bool number);
  void classify(std::string_view text, core::SourceLocation where, bool continued);
  // A numeric literal written `text`, whose value is `number`; a level number where an entry
  // starts.
  void emit_number(std::string_view text, std::string_view number, core::SourceLocation where);
  // A word (no number): its keyword and type; EXEC starts an EXEC block unless `continued`.
  void emit_word(std::string_view text, core::SourceLocation where, bool continued);

  // String literal whose prefix starts at `begin` and whose opening quote is at `quote`.
  void scan_literal(std::size_t begin, std::size_t quote);
  // The quote at `close` in the right margin is the first of a doubled quote whose second one
  // follows the continuation line's opening quote.
  bool doubled_quote_splits(std::size_t close, char mark);

  // PICTURE character-string: everything up to the next space; a final period, comma or
  // semicolon is the separator that follows it.
  void scan_picture();

  // ==pseudo-text==, possibly over several lines.
  void scan_pseudo_text();

  // EXEC ... END-EXEC as one token. `word` is the EXEC keyword as written, which ends at pos_.
  // A sentence-ending period or another EXEC before END-EXEC means END-EXEC is missing.
  void scan_exec(std::string word, core::SourceLocation where);
  // scan_exec with a copy of `word`, whose line may be read again.
  [[gnu::noinline]] void start_exec(std::string_view word, core::SourceLocation where);

  // The comment-entry of an IDENTIFICATION DIVISION paragraph; pos_ is just after its period.
  void scan_comment_entry();
  std::string_view source_;
  LexOptions options_;
  int tab_width_;
  LexResult result_;
  // The lines lexed start in [begin_, stop_).
  std::size_t begin_ = 0;
  std::size_t stop_ = kNowhere;
  std::size_t seeded_ = 0;
  std::size_t next_offset_ = 0;
  int next_number_ = 0;
  // The current line and the look-ahead slot, which trade places as the lexer moves on.
  std::array<Line, 2> lines_;
  Line* line_ = &lines_[0];
  std::size_t pos_ = 0;
  Line* peek_line_ = &lines_[1];
  bool peek_valid_ = false;
  bool line_has_text_ = false;
  // The format of each line; grown by the directives met when the lexer follows them.
  std::vector<FormatChange> format_changes_;
  bool follow_directives_ = true;
  bool may_hold_directives_ = false;
  // The last line whose directive, if any, is in format_changes_.
  int directives_read_to_ = 0;
  bool previous_line_has_text_ = false;
  Division division_ = Division::kNone;
  bool division_named_ = false;  // by a header among the lines lexed
  bool entry_start_ = true;
  bool expect_picture_ = false;
  Word last_word_ = Word::kNone;
  bool decimal_comma_ = false;
  bool after_options_line_ = false;
  std::size_t pseudo_text_unclosed_from_ = kNowhere;
  std::size_t exec_unclosed_from_ = kNowhere;
  std::string exec_value_;
  std::string exec_raw_;
};

}  // namespace ostrevan::lexer::detail
