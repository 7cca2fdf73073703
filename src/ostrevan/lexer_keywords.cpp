#include "ostrevan/lexer_keywords.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::lexer {

namespace {

constexpr std::array<std::string_view, kKeywordCount + 1> kSpellings = {
    std::string_view{},
#define OSTREVAN_KEYWORD_SPELLING(member, text) std::string_view{text},
    OSTREVAN_KEYWORDS(OSTREVAN_KEYWORD_SPELLING)
#undef OSTREVAN_KEYWORD_SPELLING
};

constexpr std::size_t kMaxLength = 24;

// A word of up to 24 bytes as three machine words (little-endian byte order), upper-cased and
// zero-padded.
struct PackedWord {
  std::uint64_t part[3] = {0, 0, 0};
  constexpr bool operator==(const PackedWord&) const = default;
};

constexpr PackedWord pack_constant(std::string_view upper) {
  PackedWord packed;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    packed.part[i / 8] |= std::uint64_t{static_cast<unsigned char>(upper[i])} << (i % 8 * 8);
  }
  return packed;
}

// Up to eight bytes as one little-endian word, zero-padded, in at most two loads.
std::uint64_t load_part(const char* bytes, std::size_t size) {
  std::uint64_t part = 0;
  if (size == 8) {
    std::memcpy(&part, bytes, 8);
  } else if (size >= 4) {
    // Two loads that overlap in the middle carry the same bytes there.
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + size - 4, 4);
    part = low | std::uint64_t{high} << ((size - 4) * 8);
  } else if (size > 0) {
    const auto at = [bytes](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (i * 8);
    };
    part = at(0) | at(size / 2) | at(size - 1);
  }
  return part;
}

// False for a longer word or one with a byte above 0x7F: no keyword has either.
bool pack_upper(std::string_view word, PackedWord& packed) {
  if (word.size() > kMaxLength) return false;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t from = i * 8;
    const std::uint64_t part =
        from < word.size()
            ? load_part(word.data() + from, std::min<std::size_t>(8, word.size() - from))
            : 0;
    if ((part & kHigh) != 0) return false;
    // Every byte is below 0x80, so no addition carries into the next byte.
    const std::uint64_t from_a = part + kOnes * (0x80 - 'a');
    const std::uint64_t past_z = part + kOnes * (0x80 - 'z' - 1);
    packed.part[i] = part - ((from_a & ~past_z & kHigh) >> 2);
  }
  return true;
}

constexpr unsigned kSlotBits = 10;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
static_assert(kKeywordCount * 3 <= kSlots, "keep the table at most a third full");

constexpr std::size_t slot_of(const PackedWord& word) {
  const std::uint64_t mixed = word.part[0] * 0x9E3779B97F4A7C15ull ^
                              word.part[1] * 0xC2B2AE3D27D4EB4Full ^
                              word.part[2] * 0x165667B19E3779F9ull;
  return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
}

// The class of a keyword's first or last character: a letter in either case, a digit, or
// anything else.
constexpr std::size_t char_class(char c) {
  const char upper = core::text::ascii_upper_char(c);
  if (upper >= 'A' && upper <= 'Z') return static_cast<std::size_t>(upper - 'A');
  return c >= '0' && c <= '9' ? 26 : 27;
}

// Most words are data and procedure names, which no keyword matches in length, first and last
// character: one bit per such triple settles them before any hashing.
constexpr std::size_t filter_bit(std::string_view word) {
  return (word.size() * 28 + char_class(word.front())) * 28 + char_class(word.back());
}

// Open addressing over the packed spelling; a slot holds a keyword's number, 0 when empty.
struct Table {
  std::array<PackedWord, kKeywordCount + 1> packed{};
  std::array<std::uint16_t, kSlots> slots{};
  std::array<std::uint64_t, ((kMaxLength + 1) * 28 * 28 + 63) / 64> filter{};
};

constexpr Table build_table() {
  Table table;
  for (std::size_t i = 1; i <= kKeywordCount; ++i) {
    table.packed[i] = pack_constant(kSpellings[i]);
    std::size_t slot = slot_of(table.packed[i]);
    while (table.slots[slot] != 0)
      slot = (slot + 1) & (kSlots - 1);
    table.slots[slot] = static_cast<std::uint16_t>(i);
    const std::size_t bit = filter_bit(kSpellings[i]);
    table.filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return table;
}

constexpr Table kTable = build_table();

}  // namespace

Keyword find_keyword(std::string_view word) {
  if (word.empty() || word.size() > kMaxLength) return Keyword::none;
  const std::size_t bit = filter_bit(word);
  if ((kTable.filter[bit / 64] >> (bit % 64) & 1) == 0) return Keyword::none;
  PackedWord key;
  if (!pack_upper(word, key)) return Keyword::none;
  for (std::size_t slot = slot_of(key);; slot = (slot + 1) & (kSlots - 1)) {
    const std::uint16_t index = kTable.slots[slot];
    if (index == 0) return Keyword::none;
    if (kTable.packed[index] == key) return static_cast<Keyword>(index);
  }
}

std::string_view keyword_text(Keyword keyword) {
  const auto index = static_cast<std::size_t>(keyword);
  return index < kSpellings.size() ? kSpellings[index] : std::string_view{};
}

UpperWord::UpperWord(std::string_view text) {
  assign(text);
}

UpperWord::UpperWord(const Token& token) {
  const Keyword keyword = keyword_of(token);
  if (keyword != Keyword::none) {
    view_ = keyword_text(keyword);
  } else if (token.value) {
    assign(*token.value);
  }
}

void UpperWord::assign(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (static_cast<unsigned char>(c) >= 0x80) break;
      inline_[i] = core::text::ascii_upper_char(c);
    }
    if (i == text.size()) {
      view_ = std::string_view(inline_, text.size());
      return;
    }
  }
  heap_ = core::text::upper(text);
  view_ = heap_;
}

bool upper_equals(std::string_view text, std::string_view upper_word) {
  // Upper-casing maps each code point on its own, so an ASCII prefix that already differs
  // decides the answer; only text with a non-ASCII byte before that point needs the full map.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) return core::text::upper(text) == upper_word;
    if (i >= upper_word.size() || core::text::ascii_upper_char(c) != upper_word[i]) return false;
  }
  return text.size() == upper_word.size();
}

std::string upper_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return core::text::upper(text);
    c = core::text::ascii_upper_char(c);
  }
  return out;
}

}  // namespace ostrevan::lexer
