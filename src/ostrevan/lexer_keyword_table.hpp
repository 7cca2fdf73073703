#pragma once

// The keyword table, built at compile time: each spelling packed upper-case into three machine
// words, an open-addressing index over them and a filter that settles most other words at once.
// find_keyword and the lexer share it; the lexer inlines the lookup.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer_keywords.hpp"

namespace ostrevan::lexer::keyword_table {

inline constexpr std::array<std::string_view, kKeywordCount + 1> kSpellings = {
    std::string_view{},
#define OSTREVAN_KEYWORD_SPELLING(member, text) std::string_view{text},
    OSTREVAN_KEYWORDS(OSTREVAN_KEYWORD_SPELLING)
#undef OSTREVAN_KEYWORD_SPELLING
};

inline constexpr std::size_t kMaxLength = 24;

// A word of up to 24 bytes as three machine words (little-endian byte order), upper-cased and
// zero-padded.
struct PackedWord {
  std::uint64_t part[3] = {0, 0, 0};
  constexpr bool operator==(const PackedWord&) const = default;
};

inline constexpr PackedWord pack_constant(std::string_view upper) {
  PackedWord packed;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    packed.part[i / 8] |= std::uint64_t{static_cast<unsigned char>(upper[i])} << (i % 8 * 8);
  }
  return packed;
}

// Up to eight bytes as one little-endian word, zero-padded, in at most two loads.
inline std::uint64_t load_part(const char* bytes, std::size_t size) {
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
inline bool pack_upper(std::string_view word, PackedWord& packed) {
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

inline constexpr unsigned kSlotBits = 11;
inline constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
static_assert(kKeywordCount * 3 <= kSlots, "keep the table at most a third full");

inline constexpr std::size_t slot_of(const PackedWord& word) {
  const std::uint64_t mixed = word.part[0] * 0x9E3779B97F4A7C15ull ^
                              word.part[1] * 0xC2B2AE3D27D4EB4Full ^
                              word.part[2] * 0x165667B19E3779F9ull;
  return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
}

// The class of a keyword's first or last character: a letter in either case, a digit, or
// anything else.
inline constexpr std::size_t char_class(char c) {
  const char upper = core::text::ascii_upper_char(c);
  if (upper >= 'A' && upper <= 'Z') return static_cast<std::size_t>(upper - 'A');
  return c >= '0' && c <= '9' ? 26 : 27;
}

inline constexpr std::array<std::uint8_t, 256> kCharClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t c = 0; c < classes.size(); ++c)
    classes[c] = static_cast<std::uint8_t>(char_class(static_cast<char>(c)));
  return classes;
}();

// Most words are data and procedure names, which no keyword matches in length, first and last
// character: one bit per such triple settles them before any hashing.
inline constexpr std::size_t filter_bit(std::string_view word) {
  return word.size() << 10 |
         std::size_t{kCharClasses[static_cast<unsigned char>(word.front())]} << 5 |
         kCharClasses[static_cast<unsigned char>(word.back())];
}

// Open addressing over the packed spelling; a slot holds a keyword's number, 0 when empty.
struct Table {
  std::array<PackedWord, kKeywordCount + 1> packed{};
  std::array<std::uint16_t, kSlots> slots{};
  std::array<std::uint64_t, ((kMaxLength + 1) << 10) / 64> filter{};
};

inline constexpr Table build_table() {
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

inline constexpr Table kTable = build_table();

// The keyword `word` spells in any ASCII letter case, or none.
inline Keyword lookup(std::string_view word) {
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

}  // namespace ostrevan::lexer::keyword_table
