#include "ostrevan/lexer.hpp"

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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevan::lexer {

namespace {

using Code = core::DiagnosticCode;

constexpr std::array kTypeNames = {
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

struct Keyword {
  std::string_view text;
  TokenType type;
  Word word;
};

constexpr Keyword kKeywords[] = {
    {"AT", TokenType::AT, Word::kNone},
    {"BY", TokenType::BY, Word::kNone},
    {"ELSE", TokenType::ELSE, Word::kNone},
    {"END-EVALUATE", TokenType::END_EVALUATE, Word::kNone},
    {"END-IF", TokenType::END_IF, Word::kNone},
    {"END-PERFORM", TokenType::END_PERFORM, Word::kNone},
    {"FROM", TokenType::FROM, Word::kNone},
    {"INVALID", TokenType::INVALID, Word::kNone},
    {"NOT", TokenType::NOT, Word::kNone},
    {"OMITTED", TokenType::OMITTED, Word::kNone},
    {"ON", TokenType::ON, Word::kNone},
    {"TO", TokenType::TO, Word::kNone},
    {"USING", TokenType::USING, Word::kNone},
    {"VALUE", TokenType::VALUE, Word::kNone},
    {"WHEN", TokenType::WHEN, Word::kNone},
    {"WITH", TokenType::WITH, Word::kNone},
    {"ACCEPT", TokenType::ACCEPT, Word::kNone},
    {"ADD", TokenType::ADD, Word::kNone},
    {"CALL", TokenType::CALL, Word::kNone},
    {"CANCEL", TokenType::CANCEL, Word::kNone},
    {"CLOSE", TokenType::CLOSE, Word::kNone},
    {"COMPUTE", TokenType::COMPUTE, Word::kNone},
    {"CONTINUE", TokenType::CONTINUE, Word::kNone},
    {"DELETE", TokenType::DELETE, Word::kNone},
    {"DISPLAY", TokenType::DISPLAY, Word::kNone},
    {"DIVIDE", TokenType::DIVIDE, Word::kNone},
    {"ENTRY", TokenType::ENTRY, Word::kNone},
    {"EVALUATE", TokenType::EVALUATE, Word::kNone},
    {"EXIT", TokenType::EXIT, Word::kNone},
    {"GO", TokenType::GO, Word::kNone},
    {"GOBACK", TokenType::GOBACK, Word::kNone},
    {"IF", TokenType::IF, Word::kNone},
    {"INITIALIZE", TokenType::INITIALIZE, Word::kNone},
    {"INSPECT", TokenType::INSPECT, Word::kNone},
    {"INVOKE", TokenType::INVOKE, Word::kNone},
    {"MERGE", TokenType::MERGE, Word::kNone},
    {"MOVE", TokenType::MOVE, Word::kNone},
    {"MULTIPLY", TokenType::MULTIPLY, Word::kNone},
    {"OPEN", TokenType::OPEN, Word::kNone},
    {"PERFORM", TokenType::PERFORM, Word::kNone},
    {"READ", TokenType::READ, Word::kNone},
    {"RELEASE", TokenType::RELEASE, Word::kNone},
    {"RETURN", TokenType::RETURN, Word::kNone},
    {"REWRITE", TokenType::REWRITE, Word::kNone},
    {"SEARCH", TokenType::SEARCH, Word::kNone},
    {"SET", TokenType::SET, Word::kNone},
    {"SORT", TokenType::SORT, Word::kNone},
    {"START", TokenType::START, Word::kNone},
    {"STOP", TokenType::STOP, Word::kNone},
    {"STRING", TokenType::STRING, Word::kNone},
    {"SUBTRACT", TokenType::SUBTRACT, Word::kNone},
    {"UNLOCK", TokenType::UNLOCK, Word::kNone},
    {"UNSTRING", TokenType::UNSTRING, Word::kNone},
    {"WRITE", TokenType::WRITE, Word::kNone},
    {"PIC", TokenType::IDENTIFIER, Word::kPicture},
    {"PICTURE", TokenType::IDENTIFIER, Word::kPicture},
    {"IS", TokenType::IDENTIFIER, Word::kIs},
    {"EXEC", TokenType::IDENTIFIER, Word::kExec},
    {"DATA", TokenType::IDENTIFIER, Word::kData},
    {"DIVISION", TokenType::IDENTIFIER, Word::kDivision},
    {"IDENTIFICATION", TokenType::IDENTIFIER, Word::kIdentification},
    {"ID", TokenType::IDENTIFIER, Word::kIdentification},
    {"ENVIRONMENT", TokenType::IDENTIFIER, Word::kEnvironment},
    {"PROCEDURE", TokenType::IDENTIFIER, Word::kProcedure},
    {"AUTHOR", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"INSTALLATION", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"DATE-WRITTEN", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"DATE-COMPILED", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"SECURITY", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"REMARKS", TokenType::IDENTIFIER, Word::kCommentParagraph},
    {"EJECT", TokenType::IDENTIFIER, Word::kListingControl},
    {"SKIP1", TokenType::IDENTIFIER, Word::kListingControl},
    {"SKIP2", TokenType::IDENTIFIER, Word::kListingControl},
    {"SKIP3", TokenType::IDENTIFIER, Word::kListingControl},
    {"X", TokenType::IDENTIFIER, Word::kLiteralPrefix},
    {"N", TokenType::IDENTIFIER, Word::kLiteralPrefix},
    {"G", TokenType::IDENTIFIER, Word::kLiteralPrefix},
    {"Z", TokenType::IDENTIFIER, Word::kLiteralPrefix},
    {"U", TokenType::IDENTIFIER, Word::kLiteralPrefix},
    {"NX", TokenType::IDENTIFIER, Word::kLiteralPrefix},
};

constexpr std::size_t kMaxKeywordLength = 16;  // fits a PackedWord

// A word of up to 16 bytes as two machine words, upper-cased, zero-padded.
struct PackedWord {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const PackedWord&) const = default;
};

// Longer words and bytes above 0x7F give no packed form: no keyword has them.
inline std::optional<PackedWord> pack_upper(std::string_view word) {
  char bytes[16] = {};
  if (word.size() > sizeof bytes) return std::nullopt;
  for (std::size_t i = 0; i < word.size(); ++i)
    bytes[i] = word[i];
  std::uint64_t parts[2];
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t part;
    std::memcpy(&part, bytes + half * 8, 8);
    if ((part & kHigh) != 0) return std::nullopt;
    // Every byte is below 0x80, so no addition carries into the next byte.
    const std::uint64_t from_a = part + kOnes * (0x80 - 'a');
    const std::uint64_t past_z = part + kOnes * (0x80 - 'z' - 1);
    const std::uint64_t lower = from_a & ~past_z & kHigh;
    parts[half] = part - (lower >> 2);
  }
  return PackedWord{parts[0], parts[1]};
}

std::size_t hash_packed(const PackedWord& word) {
  const std::uint64_t mixed = word.low * 0x9E3779B97F4A7C15ull ^ word.high * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(mixed >> 32);
}

// Open-addressing table over the upper-cased spelling.
class KeywordTable {
 public:
  KeywordTable() {
    for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
      const auto& text = kKeywords[i].text;
      const PackedWord key = *pack_upper(text);
      std::size_t slot = hash_packed(key) & kMask;
      while (slots_[slot].keyword != nullptr)
        slot = (slot + 1) & kMask;
      slots_[slot] = {key, &kKeywords[i]};
      first_letters_[text.size()] |= kLetterBits[static_cast<unsigned char>(text[0])];
    }
  }

  // `word` in any case; nullptr for an ordinary word.
  const Keyword* find(std::string_view word) const {
    // Most words are data and procedure names: no keyword has their length and first letter.
    if (word.empty() || word.size() > kMaxKeywordLength ||
        (first_letters_[word.size()] & kLetterBits[static_cast<unsigned char>(word[0])]) == 0) {
      return nullptr;
    }
    const std::optional<PackedWord> key = pack_upper(word);
    if (!key) return nullptr;
    std::size_t slot = hash_packed(*key) & kMask;
    while (slots_[slot].keyword != nullptr) {
      if (slots_[slot].key == *key) return slots_[slot].keyword;
      slot = (slot + 1) & kMask;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kMask = 255;
  static_assert(std::size(kKeywords) <= (kMask + 1) / 2, "keep the table at most half full");
  // Bit n stands for the letter 'A' + n in either case; other characters share bit 31.
  static constexpr std::array<std::uint32_t, 256> kLetterBits = [] {
    std::array<std::uint32_t, 256> bits{};
    for (int c = 0; c < 256; ++c) {
      if (c >= 'a' && c <= 'z') {
        bits[static_cast<std::size_t>(c)] = std::uint32_t{1} << (c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        bits[static_cast<std::size_t>(c)] = std::uint32_t{1} << (c - 'A');
      } else {
        bits[static_cast<std::size_t>(c)] = std::uint32_t{1} << 31;
      }
    }
    return bits;
  }();

  struct Slot {
    PackedWord key;
    const Keyword* keyword = nullptr;
  };

  std::array<Slot, kMask + 1> slots_{};
  std::array<std::uint32_t, kMaxKeywordLength + 1> first_letters_{};
};

const KeywordTable& keyword_table() {
  static const KeywordTable table;
  return table;
}

bool equals_upper(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Character classes, one table lookup per test.
constexpr std::uint8_t kWordStartClass = 1;  // letters, digits, '_' and bytes above 0x7F
constexpr std::uint8_t kWordCharClass = 2;   // word starts and '-'
constexpr std::uint8_t kBlankClass = 4;      // space, form feed, vertical tab

constexpr std::array<std::uint8_t, 256> kCharClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool word_start = letter || digit || c == '_' || c >= 0x80;
    std::uint8_t bits = 0;
    if (word_start) bits |= kWordStartClass;
    if (word_start || c == '-') bits |= kWordCharClass;
    if (c == ' ' || c == '\f' || c == '\v') bits |= kBlankClass;
    classes[static_cast<std::size_t>(c)] = bits;
  }
  return classes;
}();

inline bool has_class(char c, std::uint8_t bits) {
  return (kCharClasses[static_cast<unsigned char>(c)] & bits) != 0;
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_word_start(char c) {
  return has_class(c, kWordStartClass);
}
inline bool is_word_char(char c) {
  return has_class(c, kWordCharClass);
}
inline bool is_quote(char c) {
  return c == '"' || c == '\'';
}
inline bool is_blank(char c) {
  return has_class(c, kBlankClass);
}
inline bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of the character at `i`: a well-formed UTF-8 sequence, or one byte for anything else,
// so that malformed text still advances one column per byte.
inline std::size_t char_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation_byte(text[i + k])) return 1;
  }
  return length;
}

// optional sign, digits with an optional decimal point, and an exponent only after a point.
bool is_numeric_literal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i]))
    ++i, ++digits;
  bool point = false;
  if (i < text.size() && text[i] == '.') {
    point = true;
    ++i;
    while (i < text.size() && is_digit(text[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (point && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && is_digit(text[i]))
      ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

bool is_level_number_text(std::string_view text) {
  return (text.size() == 1 || text.size() == 2) && is_digit(text[0]) && is_digit(text.back());
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin]))
    ++begin;
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

std::string_view trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1]))
    --end;
  return text.substr(0, end);
}

// Tells whether the bytes hold a tab, a carriage return or a byte above 0x7F, eight bytes at a
// time.
void scan_bytes(const char* bytes, std::size_t length, bool& has_tab, bool& has_return,
                bool& ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  // Most lines hold only bytes from 0x20 to 0x7F: one test per eight (or sixteen) bytes settles
  // them.
  std::uint64_t unusual = 0;
  std::size_t n = 0;
#if defined(__SSE2__)
  {
    // Signed compare: bytes above 0x7F are negative, so one test finds them and controls alike.
    const __m128i limit = _mm_set1_epi8(0x20);
    __m128i below = _mm_setzero_si128();
    for (; n + 16 <= length; n += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
      below = _mm_or_si128(below, _mm_cmplt_epi8(chunk, limit));
    }
    if (_mm_movemask_epi8(below) != 0) unusual = kHigh;
  }
#endif
  for (; n + 8 <= length; n += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + n, 8);
    unusual |= word | ((word - kOnes * 0x20) & ~word);
  }
  for (; n < length; ++n) {
    const auto byte = static_cast<unsigned char>(bytes[n]);
    if (byte < 0x20) unusual |= kHigh;
    unusual |= byte;
  }
  if ((unusual & kHigh) == 0) {
    ascii = true;
    has_tab = false;
    has_return = false;
    return;
  }
  std::uint64_t high = 0;
  std::uint64_t tabs = 0;
  std::uint64_t returns = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    high |= word;
    const std::uint64_t t = word ^ (kOnes * '\t');
    tabs |= (t - kOnes) & ~t;
    const std::uint64_t r = word ^ (kOnes * '\r');
    returns |= (r - kOnes) & ~r;
  }
  for (; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    high |= byte;
    if (byte == '\t') tabs |= kHigh;
    if (byte == '\r') returns |= kHigh;
  }
  ascii = (high & kHigh) == 0;
  has_tab = (tabs & kHigh) != 0;
  has_return = (returns & kHigh) != 0;
}

constexpr int kIndicatorColumn = 7;
constexpr int kMaxTabWidth = 80;
constexpr int kAreaAColumn = 8;
constexpr int kAreaBColumn = 12;
constexpr int kRightMargin = 72;

// One physical line, prepared for scanning.
struct Line {
  std::size_t offset = 0;  // of its first byte in the source
  std::size_t next = 0;    // offset of the following line
  int number = 0;
  std::string_view text;  // tabs expanded, no line break
  bool in_scratch = false;
  bool ascii = true;
  char indicator = ' ';
  std::size_t code_begin = 0;
  std::size_t code_end = 0;
  std::size_t area_b = 0;    // byte offset of column 12 (or code_end)
  std::size_t text_end = 0;  // just after the last non-blank character of the code area
  // Column cache for lines with multi-byte characters.
  std::size_t cached_pos = 0;
  int cached_column = 1;

  int column(std::size_t pos) {
    if (ascii) return static_cast<int>(pos) + 1;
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

// 'x' for a printable character, 0xNN otherwise.
std::string show_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// A source line yields about 350 bytes of tokens; where page faults are expensive (virtual
// machines), faulting that memory in 4 KiB pages costs more than lexing the line. Large token
// buffers therefore ask for transparent huge pages.
void advise_huge_pages(const std::vector<Token>& tokens) {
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

LexResult with_room_for(std::size_t tokens) {
  LexResult result;
  result.tokens.reserve(tokens);
  advise_huge_pages(result.tokens);
  return result;
}

class Lexer {
 public:
  Lexer(std::string_view source, const LexOptions& options)
      : source_(source),
        options_(options),
        tab_width_(std::clamp(options.tab_width, 1, kMaxTabWidth)),
        result_(with_room_for(source.size() / 16 + 16)) {}

  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  LexResult run() {
    while (load_next_code_line()) {
      start_line();
      scan_tokens();
      previous_line_has_text_ = line_has_text_;
    }
    return std::move(result_);
  }

 private:
  // ---- lines -------------------------------------------------------------------------------

  bool is_comment(const Line& line) const {
    if (options_.free_format) return false;
    const char indicator = line.indicator;
    if (indicator == '*' || indicator == '/') return true;
    return (indicator == 'D' || indicator == 'd') && !options_.debugging_lines;
  }

  // Splits off the physical line at `offset` and prepares its areas.
  void load(Line& line, std::string& scratch, std::size_t offset, int number) const {
    const char* data = source_.data();
    const std::size_t size = source_.size();
    std::size_t end = size;
    std::size_t next = size;
    if (const void* newline = std::memchr(data + offset, '\n', size - offset)) {
      end = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
      next = end + 1;
      if (end > offset && data[end - 1] == '\r') --end;
    }
    bool has_tab = false;
    bool has_return = false;
    bool ascii = true;
    scan_bytes(data + offset, end - offset, has_tab, has_return, ascii);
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
    line.text = source_.substr(offset, end - offset);
    line.in_scratch = false;
    if (has_tab) {
      expand_tabs(line.text, scratch);
      line.text = scratch;
      line.in_scratch = true;
    }
    set_areas(line);
    std::size_t text_end = line.code_end;
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    while (text_end >= line.code_begin + 8) {
      std::uint64_t word;
      std::memcpy(&word, line.text.data() + text_end - 8, 8);
      const std::uint64_t other = word ^ kSpaces;
      if (other != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          // Just after the last byte in the word that is not a space.
          text_end -= static_cast<std::size_t>(std::countl_zero(other) / 8);
        }
        break;
      }
      text_end -= 8;
    }
    while (text_end > line.code_begin && is_blank(line.text[text_end - 1]))
      --text_end;
    line.text_end = text_end;
  }

  void set_areas(Line& line) const {
    const std::size_t length = line.text.size();
    if (options_.free_format) {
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

  void expand_tabs(std::string_view text, std::string& out) const {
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

  // The next line that is not a comment line, prepared in the look-ahead slot; nullptr at the end.
  Line* peek_code_line() {
    if (peek_valid_) return &peek_line_;
    std::size_t offset = next_offset_;
    int number = next_number_;
    while (offset < source_.size()) {
      load(peek_line_, peek_scratch_, offset, ++number);
      offset = peek_line_.next;
      if (!is_comment(peek_line_)) {
        peek_valid_ = true;
        return &peek_line_;
      }
    }
    next_offset_ = offset;  // only comment lines were left
    next_number_ = number;
    return nullptr;
  }

  // Makes the next non-comment line current; false at the end of the text.
  bool load_next_code_line() {
    Line* next = peek_code_line();
    if (next == nullptr) return false;
    line_ = peek_line_;
    if (line_.in_scratch) {
      std::swap(scratch_, peek_scratch_);
      line_.text = scratch_;
    }
    peek_valid_ = false;
    next_offset_ = line_.next;
    next_number_ = line_.number;
    line_has_text_ = false;
    return true;
  }

  bool next_is_continuation() {
    if (options_.free_format) return false;
    const Line* next = peek_code_line();
    return next != nullptr && next->indicator == '-';
  }

  struct Mark {
    std::size_t offset;
    int number;
    std::size_t pos;
  };

  Mark mark() const { return {line_.offset, line_.number, pos_}; }

  void reset_to(const Mark& mark) {
    peek_valid_ = false;
    next_offset_ = mark.offset;
    next_number_ = mark.number - 1;
    load_next_code_line();
    line_has_text_ = true;
    pos_ = mark.pos;
  }

  bool rest_is_blank(std::size_t from) const { return from >= line_.text_end; }

  std::size_t first_nonblank(std::size_t from) const {
    while (from < line_.code_end && is_blank(line_.text[from]))
      ++from;
    return from;
  }

  void start_line() {
    pos_ = line_.code_begin;
    if (options_.free_format) return;
    const char indicator = line_.indicator;
    if (indicator == '-') {
      if (!previous_line_has_text_) {
        diagnose(Code::continuation_without_line, "Continuation line with nothing to continue",
                 line_.number, kIndicatorColumn);
      }
    } else if (indicator != ' ' && indicator != 'D' && indicator != 'd') {
      diagnose(Code::invalid_indicator,
               "Invalid indicator " + show_character(indicator) + " in column 7", line_.number,
               kIndicatorColumn);
    }
  }

  // ---- output ------------------------------------------------------------------------------

  void diagnose(core::DiagnosticCode code, std::string message, int line, int column) {
    result_.diagnostics.push_back(
        core::Diagnostic::warning(code, std::move(message), core::SourceLocation(line, column)));
  }

  // Appends a token whose value the caller sets; after_emit() then updates the lexer state.
  Token& add(TokenType type, core::SourceLocation where) {
    Token& token = result_.tokens.emplace_back();
    token.type = type;
    token.location.emplace(where);
    return token;
  }

  void emit(TokenType type, std::string_view value, core::SourceLocation where,
            Word word = Word::kNone) {
    add(type, where).value.emplace(value);
    after_emit(type, word);
  }

  void emit(TokenType type, std::string&& value, std::optional<std::string>&& raw,
            core::SourceLocation where, Word word = Word::kNone) {
    Token& token = add(type, where);
    token.value.emplace(std::move(value));
    token.raw_value = std::move(raw);
    after_emit(type, word);
  }

  void after_emit(TokenType type, Word word) {
    if (word == Word::kDivision) {
      switch (last_word_) {
        case Word::kIdentification:
          division_ = Division::kIdentification;
          break;
        case Word::kEnvironment:
          division_ = Division::kEnvironment;
          break;
        case Word::kData:
          division_ = Division::kData;
          break;
        case Word::kProcedure:
          division_ = Division::kProcedure;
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
    emit(type, line_.text.substr(begin, end - begin), where);
  }

  core::SourceLocation location(std::size_t pos) { return {line_.number, line_.column(pos)}; }

  // ---- scanning ----------------------------------------------------------------------------

  void scan_tokens() {
    while (pos_ < line_.text_end) {
      const std::string_view text = line_.text;
      const char c = text[pos_];
      if (is_blank(c)) {
        pos_ = skip_spaces(pos_ + 1);
        continue;
      }
      line_has_text_ = true;
      const auto next_char = [&] { return pos_ + 1 < line_.code_end ? text[pos_ + 1] : ' '; };
      if (expect_picture_ && !is_quote(c) && !starts_word(pos_, "IS") &&
          !starts_word(pos_, "SYMBOL")) {
        scan_picture();
        continue;
      }
      switch (c) {
        case '"':
        case '\'':
          scan_literal(pos_, pos_);
          continue;
        case '.':
          if (is_digit(next_char())) {
            scan_number(pos_);
          } else {
            if (!is_blank(next_char())) {
              diagnose(Code::period_without_space, "Period not followed by a space", line_.number,
                       line_.column(pos_));
            }
            emit_simple(TokenType::PERIOD, pos_, pos_ + 1);
          }
          continue;
        case ',':
          emit_simple(TokenType::COMMA, pos_, pos_ + 1);
          continue;
        case ';':
          ++pos_;
          continue;
        case '(':
          emit_simple(TokenType::LEFT_PAREN, pos_, pos_ + 1);
          continue;
        case ')':
          emit_simple(TokenType::RIGHT_PAREN, pos_, pos_ + 1);
          continue;
        case ':':
          emit_simple(TokenType::COLON, pos_, pos_ + 1);
          continue;
        case '&':
          emit_simple(TokenType::AMPERSAND, pos_, pos_ + 1);
          continue;
        case '/':
          emit_simple(TokenType::SLASH, pos_, pos_ + 1);
          continue;
        case '*':
          if (next_char() == '>') {
            pos_ = line_.code_end;  // floating comment
          } else if (next_char() == '*') {
            emit_simple(TokenType::POWER, pos_, pos_ + 2);
          } else {
            emit_simple(TokenType::ASTERISK, pos_, pos_ + 1);
          }
          continue;
        case '=':
          if (next_char() == '=') {
            scan_pseudo_text();
          } else {
            emit_simple(TokenType::EQUALS, pos_, pos_ + 1);
          }
          continue;
        case '<':
          if (next_char() == '=') {
            emit_simple(TokenType::LESS_OR_EQUAL, pos_, pos_ + 2);
          } else {
            emit_simple(TokenType::LESS_THAN, pos_, pos_ + 1);
          }
          continue;
        case '>':
          if (next_char() == '=') {
            emit_simple(TokenType::GREATER_OR_EQUAL, pos_, pos_ + 2);
          } else {
            emit_simple(TokenType::GREATER_THAN, pos_, pos_ + 1);
          }
          continue;
        case '+':
        case '-':
          if (starts_signed_number()) {
            scan_number(pos_);
          } else {
            emit_simple(c == '+' ? TokenType::PLUS : TokenType::MINUS, pos_, pos_ + 1);
          }
          continue;
        default:
          break;
      }
      if (is_digit(c)) {
        scan_number(pos_);
      } else if (is_word_start(c)) {
        scan_word(pos_);
      } else {
        diagnose(Code::unexpected_character, "Unexpected character " + show_character(c),
                 line_.number, line_.column(pos_));
        ++pos_;
      }
    }
  }

  // Past a run of spaces eight at a time; stops at text_end or at any other character.
  std::size_t skip_spaces(std::size_t pos) const {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    const char* text = line_.text.data();
    const std::size_t end = line_.text_end;
    while (pos + 8 <= end) {
      std::uint64_t word;
      std::memcpy(&word, text + pos, 8);
      const std::uint64_t other = word ^ kSpaces;
      if (other != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          return pos + static_cast<std::size_t>(std::countr_zero(other) / 8);
        }
        break;
      }
      pos += 8;
    }
    while (pos < end && text[pos] == ' ')
      ++pos;
    return pos;
  }

  bool starts_word(std::size_t pos, std::string_view upper) const {
    const std::size_t end = word_end(pos);
    return end > pos && equals_upper(line_.text.substr(pos, end - pos), upper);
  }

  std::size_t word_end(std::size_t pos) const {
    const std::string_view text = line_.text;
    const std::size_t end = line_.code_end;
    while (pos < end && is_word_char(text[pos]))
      ++pos;
    return pos;
  }

  // A sign directly before digits, after a separator, belongs to a numeric literal.
  bool starts_signed_number() const {
    const std::string_view text = line_.text;
    const std::size_t end = line_.code_end;
    std::size_t digit = pos_ + 1;
    if (digit < end && text[digit] == '.') ++digit;
    if (digit >= end || !is_digit(text[digit])) return false;
    if (pos_ > line_.code_begin) {
      const char before = text[pos_ - 1];
      if (is_word_char(before) || before == ')' || is_quote(before)) return false;
    }
    return true;
  }

  // Numeric literal at `begin` (sign, digit or decimal point); digits that run into letters or
  // hyphens make a word instead.
  void scan_number(std::size_t begin) {
    const std::string_view text = line_.text;
    const std::size_t end = line_.code_end;
    std::size_t i = begin;
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i < end && is_digit(text[i]))
      ++i;
    bool point = false;
    if (i + 1 < end && text[i] == '.' && is_digit(text[i + 1])) {
      point = true;
      ++i;
      while (i < end && is_digit(text[i]))
        ++i;
      if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t exponent = i + 1;
        if (exponent < end && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < end && is_digit(text[exponent])) {
          i = exponent;
          while (i < end && is_digit(text[i]))
            ++i;
        }
      }
    }
    if (!point && is_digit(text[begin]) && i < end && is_word_char(text[i])) {
      scan_word(begin);
      return;
    }
    finish_character_string(begin, i);
  }

  void scan_word(std::size_t begin) {
    const std::size_t end = word_end(begin);
    const std::string_view text = line_.text;
    if (end < line_.code_end && is_quote(text[end])) {
      const Keyword* keyword = keyword_table().find(text.substr(begin, end - begin));
      if (keyword != nullptr && keyword->word == Word::kLiteralPrefix) {
        scan_literal(begin, end);
        return;
      }
    }
    finish_character_string(begin, end);
  }

  // Emits the word or number at [begin, end), joined with its continuation when the next line
  // continues it.
  void finish_character_string(std::size_t begin, std::size_t end) {
    const core::SourceLocation where = location(begin);
    pos_ = end;
    if (!rest_is_blank(pos_) || !next_is_continuation()) {
      classify(line_.text.substr(begin, end - begin), where, false);
      return;
    }
    std::string text(line_.text.substr(begin, end - begin));
    bool continued = false;
    while (rest_is_blank(pos_) && next_is_continuation()) {
      load_next_code_line();
      line_has_text_ = true;
      pos_ = first_nonblank(line_.code_begin);
      const std::size_t piece_end = continuation_piece_end(pos_);
      if (piece_end == pos_) break;
      text.append(line_.text.substr(pos_, piece_end - pos_));
      continued = true;
      pos_ = piece_end;
    }
    classify(text, where, continued);
  }

  std::size_t continuation_piece_end(std::size_t pos) const {
    const std::string_view text = line_.text;
    while (pos < line_.code_end) {
      const char c = text[pos];
      if (is_word_char(c)) {
        ++pos;
      } else if (c == '.' && pos + 1 < line_.code_end && is_digit(text[pos + 1])) {
        pos += 2;
      } else {
        break;
      }
    }
    return pos;
  }

  void classify(std::string_view text, core::SourceLocation where, bool continued) {
    const char first = text.empty() ? ' ' : text[0];
    const bool may_be_number = is_digit(first) || first == '+' || first == '-' || first == '.';
    if (may_be_number && is_numeric_literal(text)) {
      const bool level = entry_start_ &&
                         (division_ == Division::kNone || division_ == Division::kData) &&
                         is_level_number_text(text);
      if (level) {
        emit(TokenType::LEVEL_NUMBER, text, where);
      } else {
        Token& token = add(TokenType::NUMERIC_LITERAL, where);
        token.value.emplace(text);
        token.raw_value.emplace(text);
        after_emit(TokenType::NUMERIC_LITERAL, Word::kNone);
      }
      return;
    }
    const Keyword* keyword = keyword_table().find(text);
    if (keyword == nullptr) {
      emit(TokenType::IDENTIFIER, text, where);
    } else if (keyword->word == Word::kExec && !continued) {
      scan_exec(std::string(text), where);
    } else {
      emit(keyword->type, text, where, keyword->word);
    }
  }

  // String literal whose prefix starts at `begin` and whose opening quote is at `quote`.
  void scan_literal(std::size_t begin, std::size_t quote) {
    const core::SourceLocation where = location(begin);
    const char mark = line_.text[quote];
    {
      // Closed on this line without doubled quotes: both texts are plain slices.
      const std::string_view text = line_.text;
      const std::size_t end = line_.code_end;
      const auto* close =
          static_cast<const char*>(std::memchr(text.data() + quote + 1, mark, end - (quote + 1)));
      if (close != nullptr) {
        const auto j = static_cast<std::size_t>(close - text.data());
        if (j + 1 >= end || text[j + 1] != mark) {
          pos_ = j + 1;
          emit(TokenType::STRING_LITERAL, std::string(text.substr(quote + 1, j - quote - 1)),
               std::string(text.substr(begin, j + 1 - begin)), where);
          return;
        }
      }
    }
    std::string value;
    std::string raw(line_.text.substr(begin, quote + 1 - begin));
    std::size_t i = quote + 1;
    for (;;) {
      const std::string_view text = line_.text;
      const std::size_t end = line_.code_end;
      std::size_t j = i;
      while (j < end && text[j] != mark)
        ++j;
      if (j < end) {
        if (j + 1 < end && text[j + 1] == mark) {
          value.append(text.substr(i, j + 1 - i));
          raw.append(text.substr(i, j + 2 - i));
          i = j + 2;
          continue;
        }
        value.append(text.substr(i, j - i));
        raw.append(text.substr(i, j + 1 - i));
        pos_ = j + 1;
        emit(TokenType::STRING_LITERAL, std::move(value), std::move(raw), where);
        return;
      }
      value.append(text.substr(i, end - i));
      raw.append(text.substr(i, end - i));
      pos_ = end;
      if (!next_is_continuation()) {
        diagnose(Code::unterminated_literal, "Unterminated literal", where.line, where.column);
        emit(TokenType::STRING_LITERAL, std::move(value), std::move(raw), where);
        return;
      }
      // The continued line's literal runs through the right margin.
      const int last_column = line_.column(end) - 1;
      if (last_column < kRightMargin) {
        const auto pad = static_cast<std::size_t>(kRightMargin - last_column);
        value.append(pad, ' ');
        raw.append(pad, ' ');
      }
      load_next_code_line();
      line_has_text_ = true;
      const std::size_t resume = first_nonblank(line_.code_begin);
      if (resume < line_.code_end && line_.text[resume] == mark) {
        i = resume + 1;
        continue;
      }
      diagnose(Code::bad_literal_continuation,
               "Continuation of a literal must begin with a quotation mark", line_.number,
               line_.column(resume));
      pos_ = resume;
      emit(TokenType::STRING_LITERAL, std::move(value), std::move(raw), where);
      return;
    }
  }

  // PICTURE character-string: everything up to the next space; a final period, comma or
  // semicolon is the separator that follows it.
  void scan_picture() {
    const std::size_t begin = pos_;
    const core::SourceLocation where = location(begin);
    auto run_end = [this](std::size_t pos) {
      while (pos < line_.code_end && !is_blank(line_.text[pos]) && !is_quote(line_.text[pos])) {
        ++pos;
      }
      return pos;
    };
    std::size_t end = run_end(begin);
    std::string text(line_.text.substr(begin, end - begin));
    pos_ = end;
    while (rest_is_blank(pos_) && next_is_continuation()) {
      load_next_code_line();
      line_has_text_ = true;
      pos_ = first_nonblank(line_.code_begin);
      end = run_end(pos_);
      if (end == pos_) break;
      text.append(line_.text.substr(pos_, end - pos_));
      pos_ = end;
    }
    const bool separator_follows =
        text.size() > 1 && (text.back() == '.' || text.back() == ',' || text.back() == ';');
    if (separator_follows && pos_ > line_.code_begin && line_.text[pos_ - 1] == text.back()) {
      --pos_;  // rescanned as the separator
      text.pop_back();
    }
    emit(TokenType::PICTURE_STRING, text, where);
  }

  // ==pseudo-text==, possibly over several lines.
  void scan_pseudo_text() {
    const core::SourceLocation where = location(pos_);
    const Mark start = mark();
    if (pseudo_text_unclosed_from_ <= line_.offset) {
      diagnose(Code::unterminated_pseudo_text, "Unterminated pseudo-text", where.line,
               where.column);
      pos_ += 2;
      return;
    }
    std::string value;
    std::size_t i = pos_ + 2;
    for (;;) {
      const std::string_view text = line_.text;
      const std::size_t end = line_.code_end;
      std::size_t j = i;
      while (j + 1 < end && !(text[j] == '=' && text[j + 1] == '='))
        ++j;
      if (j + 1 < end) {
        value.append(text.substr(i, j - i));
        pos_ = j + 2;
        std::string raw = "==" + value + "==";
        emit(TokenType::PSEUDO_TEXT, std::move(value), std::move(raw), where);
        return;
      }
      if (i < end) value.append(trim_right(text.substr(i, end - i)));
      value.push_back('\n');
      if (!load_next_code_line()) break;
      line_has_text_ = true;
      i = line_.code_begin;
    }
    pseudo_text_unclosed_from_ = start.offset;
    reset_to(start);
    diagnose(Code::unterminated_pseudo_text, "Unterminated pseudo-text", where.line, where.column);
    pos_ += 2;
  }

  // EXEC ... END-EXEC as one token. `word` is the EXEC keyword as written, which ends at pos_.
  // A sentence-ending period or another EXEC before END-EXEC means END-EXEC is missing.
  void scan_exec(std::string word, core::SourceLocation where) {
    const Mark start = mark();
    bool open = exec_unclosed_from_ > line_.offset;
    if (open) {
      std::string value;
      std::string raw = word;
      bool pending_space = false;
      bool first_word = true;
      bool sql = false;
      std::size_t i = pos_;
      std::size_t segment = pos_;
      auto append = [&](std::string_view piece) {
        if (pending_space && !value.empty()) value.push_back(' ');
        pending_space = false;
        value.append(piece);
      };
      for (;;) {
        const std::string_view text = line_.text;
        const std::size_t end = line_.code_end;
        std::size_t k = i;
        while (k < end) {
          const char c = text[k];
          if (is_blank(c)) {
            pending_space = true;
            ++k;
          } else if (is_quote(c)) {
            std::size_t close = k + 1;
            while (close < end && text[close] != c)
              ++close;
            close = close < end ? close + 1 : end;
            append(text.substr(k, close - k));
            k = close;
          } else if (sql && c == '-' && k + 1 < end && text[k + 1] == '-') {
            k = end;
          } else if (c == '.' && (k + 1 >= end || is_blank(text[k + 1]))) {
            open = false;
            break;
          } else if (c == '*' && k + 1 < end && text[k + 1] == '>') {
            k = end;
          } else if (is_word_char(c)) {
            const std::size_t stop = word_end(k);
            const std::string_view piece = text.substr(k, stop - k);
            if (equals_upper(piece, "END-EXEC")) {
              raw.append(text.substr(segment, stop - segment));
              pos_ = stop;
              emit(TokenType::EXEC_BLOCK, std::move(value), std::move(raw), where);
              return;
            }
            if (equals_upper(piece, "EXEC")) {
              open = false;
              break;
            }
            if (first_word) {
              sql = equals_upper(piece, "SQL");
              first_word = false;
            }
            append(piece);
            k = stop;
          } else {
            append(text.substr(k, 1));
            ++k;
          }
        }
        if (!open) break;
        raw.append(trim_right(text.substr(segment, end - segment)));
        raw.push_back('\n');
        pending_space = true;
        if (!load_next_code_line()) {
          exec_unclosed_from_ = start.offset;  // no END-EXEC follows at all
          break;
        }
        line_has_text_ = true;
        i = segment = line_.code_begin;
      }
      reset_to(start);
    }
    diagnose(Code::exec_without_end_exec, "EXEC without END-EXEC", where.line, where.column);
    emit(TokenType::IDENTIFIER, word, where, Word::kExec);
  }

  // The comment-entry of an IDENTIFICATION DIVISION paragraph; pos_ is just after its period.
  void scan_comment_entry() {
    std::string value;
    std::optional<core::SourceLocation> where;
    auto take = [&](std::size_t from) {
      const std::size_t begin = first_nonblank(from);
      const std::string_view piece = trim(line_.text.substr(begin, line_.code_end - begin));
      if (piece.empty()) return;
      if (!where) where = location(begin);
      if (!value.empty()) value.push_back(' ');
      value.append(piece);
    };
    take(pos_);
    pos_ = line_.code_end;
    while (!options_.free_format) {
      Line* next = peek_code_line();
      if (next == nullptr) break;
      bool area_a_blank = true;
      for (std::size_t i = next->code_begin; i < next->area_b; ++i) {
        if (!is_blank(next->text[i])) area_a_blank = false;
      }
      if (!area_a_blank) break;
      load_next_code_line();
      take(line_.code_begin);
      pos_ = line_.code_end;
    }
    if (where) {
      add(TokenType::COMMENT_ENTRY, *where).value.emplace(std::move(value));
      last_word_ = Word::kNone;
      entry_start_ = false;
    }
  }

  std::string_view source_;
  LexOptions options_;
  int tab_width_;
  LexResult result_;

  std::size_t next_offset_ = 0;
  int next_number_ = 0;
  Line line_;
  std::string scratch_;
  std::size_t pos_ = 0;
  Line peek_line_;
  std::string peek_scratch_;
  bool peek_valid_ = false;

  bool line_has_text_ = false;
  bool previous_line_has_text_ = false;
  Division division_ = Division::kNone;
  bool entry_start_ = true;
  bool expect_picture_ = false;
  Word last_word_ = Word::kNone;
  std::size_t pseudo_text_unclosed_from_ = static_cast<std::size_t>(-1);
  std::size_t exec_unclosed_from_ = static_cast<std::size_t>(-1);
};

}  // namespace

std::string_view name(TokenType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kTypeNames.size() ? kTypeNames[index] : std::string_view{};
}

std::optional<TokenType> token_type_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (kTypeNames[i] == text) return static_cast<TokenType>(i);
  }
  return std::nullopt;
}

const std::vector<TokenType>& all_token_types() {
  static const std::vector<TokenType> types = [] {
    std::vector<TokenType> all;
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
      all.push_back(static_cast<TokenType>(i));
    return all;
  }();
  return types;
}

bool is_verb(TokenType type) {
  return type >= TokenType::ACCEPT && type <= TokenType::WRITE;
}

LexResult tokenize(std::string_view source, const LexOptions& options) {
  return Lexer(source, options).run();
}

}  // namespace ostrevan::lexer
