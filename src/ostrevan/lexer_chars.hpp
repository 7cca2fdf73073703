#pragma once

// The lexer's character classes and its scans over plain bytes: sixteen at a time where SSE2 is
// available (every x86-64), one at a time elsewhere and in the last bytes of a text.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevan::lexer::detail {

// Character classes, one table lookup per test.
inline constexpr std::uint8_t kWordStartClass = 1;  // letters, digits, '_' and bytes above 0x7F
inline constexpr std::uint8_t kWordCharClass = 2;   // word starts and '-'
inline constexpr std::uint8_t kBlankClass = 4;      // space, form feed, vertical tab

inline constexpr std::array<std::uint8_t, 256> kCharClasses = [] {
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
inline bool is_numeric_literal(std::string_view text) {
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

inline bool is_level_number_text(std::string_view text) {
  return (text.size() == 1 || text.size() == 2) && is_digit(text[0]) && is_digit(text.back());
}

inline std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin]))
    ++begin;
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

inline std::string_view trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1]))
    --end;
  return text.substr(0, end);
}

// Tells whether the bytes hold a tab, a carriage return or a byte above 0x7F, eight bytes at a
// time.
inline void scan_bytes(const char* bytes, std::size_t length, bool& has_tab, bool& has_return,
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

// Offset of the first byte at or after `pos` that is below 0x20 or above 0x7F (a line break,
// tab, carriage return, other control or part of a multi-byte character); `size` when none is.
inline std::size_t plain_run_end(const char* bytes, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
  // Signed compare: bytes above 0x7F are negative, so one test finds them and controls alike.
  const __m128i limit = _mm_set1_epi8(0x20);
  const auto unusual_in = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, limit)));
  };
  for (; pos + 32 <= size; pos += 32) {
    const unsigned unusual = unusual_in(pos) | unusual_in(pos + 16) << 16;
    if (unusual != 0) return pos + static_cast<std::size_t>(std::countr_zero(unusual));
  }
  if (pos + 16 <= size) {
    const unsigned unusual = unusual_in(pos);
    if (unusual != 0) return pos + static_cast<std::size_t>(std::countr_zero(unusual));
    pos += 16;
  }
#endif
  while (pos < size && static_cast<unsigned char>(bytes[pos]) >= 0x20 &&
         static_cast<unsigned char>(bytes[pos]) < 0x80)
    ++pos;
  return pos;
}

// Just after the last character of [begin, end) that is not blank; `begin` when all are.
inline std::size_t trailing_spaces_begin(const char* text, std::size_t begin, std::size_t end) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  while (end >= begin + 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end - 16));
    const auto other =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces))) ^ 0xFFFFu;
    if (other != 0) {
      end -= static_cast<std::size_t>(std::countl_zero(other) - 16);  // after its last non-space
      break;
    }
    end -= 16;
  }
#endif
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return end;
}

// End of the run of word characters that starts at `pos`, at most `end`. Bytes up to
// `readable` may be read (readable >= end).
inline std::size_t word_run_end(const char* text, std::size_t pos, std::size_t end,
                                std::size_t readable) {
#if defined(__SSE2__)
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i lower_bit = _mm_set1_epi8(0x20);
  const __m128i lower_a = _mm_set1_epi8('a');
  const __m128i z_span = _mm_set1_epi8('z' - 'a');
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i hyphen = _mm_set1_epi8('-');
  while (pos < end && pos + 16 <= readable) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i digit_offset = _mm_sub_epi8(chunk, zero_char);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit_offset, nine), digit_offset);
    const __m128i letter_offset = _mm_sub_epi8(_mm_or_si128(chunk, lower_bit), lower_a);
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(letter_offset, z_span), letter_offset);
    const __m128i mark =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, underscore), _mm_cmpeq_epi8(chunk, hyphen));
    // Bytes above 0x7F count as word characters: their sign bits join the mask.
    const auto word =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, letter), mark)) |
                              _mm_movemask_epi8(chunk));
    const unsigned other = ~word & 0xFFFFu;
    if (other != 0) return std::min(end, pos + static_cast<std::size_t>(std::countr_zero(other)));
    pos += 16;
    if (pos >= end) return end;
  }
#else
  (void)readable;
#endif
  while (pos < end && is_word_char(text[pos]))
    ++pos;
  return pos;
}

}  // namespace ostrevan::lexer::detail
