/*
 * Finds line ends in UTF-8 bytes and maps columns and code-point counts to byte offsets without
 * decoding the text. next_line produces the Line that the column functions then read. Characters
 * are stepped over by one shared length function, so ill-formed input is counted alike in every
 * walk. Plain ASCII takes shortcuts that give the same result as the slower walk. No state is kept
 * between calls.
 */
#include "ostrevan/preprocess/text_lines.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ostrevan::preprocess::detail::lines {

namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Stops stand at columns 1, 9, 17 and so on.
constexpr std::size_t kTabStop = 8;

// Byte length of the code point that starts at text[i]: an ill-formed sequence counts as its
// maximal well-formed prefix (at least one byte), as core::text counts it.
std::size_t codepoint_length_at(std::string_view text, std::size_t i, std::size_t limit) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte has a narrower range after four lead bytes: E0 and F0 would otherwise admit
  // overlong forms, ED surrogates, and F4 values above U+10FFFF.
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off by `limit` counts as one code point of the bytes present, so the result
    // never reaches past `limit`. Likewise E2 82 followed by 'A' gives 2, and the 'A' is counted
    // on its own.
    if (i + k >= limit) return k;
    const auto next = static_cast<unsigned char>(text[i + k]);
    const bool in_range =
        k == 1 ? next >= second_min && next <= second_max : is_continuation_byte(text[i + k]);
    if (!in_range) return k;
  }
  return length;
}

}  // namespace

Line next_line(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  const std::size_t size = text.size();
  while (i < size) {
    // Eight printable ASCII bytes at a time: every line end starts with a control character or
    // with C2, so a block of bytes in 0x20-0x7F holds none.
    while (i + 8 <= size) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + i, 8);
      // The subtraction sets the high bit of the lowest byte below 0x20, and the OR catches bytes
      // from 0x80 up. A borrow can only mark further bytes in a block that already fails, so no
      // line end is missed; the byte steps below then sort out what stopped the block.
      if (((block - 0x2020202020202020ULL) | block) & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= size) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0xC2) {
      ++i;
      continue;
    }
    const std::size_t length = break_length(text, i);
    if (length > 0) return {pos, i, i + length};
    // A tab, another control character or a C2 that does not start U+0085 belongs to the line.
    ++i;
  }
  return {pos, size, size};
}

std::size_t advance_codepoints(std::string_view text, std::size_t from, std::size_t limit,
                               std::size_t count) {
  if (from >= limit || limit - from <= count) return limit;  // no more bytes than code points
  std::size_t i = from;
  // ASCII eight bytes at a time.
  while (count >= 8) {
    std::uint64_t block;
    // The check at the top leaves more bytes than code points to go, and each round takes 8 from
    // both, so with `count` at 8 or more the read stays before `limit`. With 20 bytes and a count
    // of 10, one block is taken and two single steps follow.
    std::memcpy(&block, text.data() + i, 8);
    if ((block & 0x8080808080808080ULL) != 0) break;
    i += 8;
    count -= 8;
  }
  while (count > 0 && i < limit) {
    i += codepoint_length_at(text, i, limit);
    --count;
  }
  return i < limit ? i : limit;
}

std::size_t codepoint_count(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  std::size_t i = from;
  while (i < to) {
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : codepoint_length_at(text, i, to);
    ++count;
  }
  return count;
}

char column7(std::string_view text, const Line& line) {
  std::size_t column = 1;
  std::size_t i = line.begin;
  while (i < line.content_end) {
    const char c = text[i];
    // A tab at column 3 leads to (3 - 1) / 8 * 8 + 9 = 9, one at column 9 to 17.
    const std::size_t next_column =
        c == '\t' ? (column - 1) / kTabStop * kTabStop + kTabStop + 1 : column + 1;
    // For a tab this holds from any of the columns 1 to 7, since it jumps to 9; for other
    // characters only at column 7 itself.
    if (column <= 7 && next_column > 7) {
      if (c == '\t' || static_cast<unsigned char>(c) >= 0x80) return ' ';
      return c;
    }
    column = next_column;
    i += codepoint_length_at(text, i, line.content_end);
  }
  return ' ';
}

char indicator_at(std::string_view text, const Line& line, int indicator_position) {
  if (indicator_position < 0) return ' ';
  const std::size_t at = advance_codepoints(text, line.begin, line.content_end,
                                            static_cast<std::size_t>(indicator_position));
  if (at >= line.content_end) return ' ';
  const char c = text[at];
  return static_cast<unsigned char>(c) < 0x80 ? c : ' ';
}

void reserve_large(std::string& text, std::size_t size) {
  text.reserve(size);
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  // Texts below 16 MiB are left with the plain reservation.
  if (text.capacity() < 8 * kHugePage) return;
  const auto first = reinterpret_cast<std::uintptr_t>(text.data());
  // The start is rounded up and the end down, so the advice covers only whole 2 MiB pages inside
  // the buffer. A 20 MiB buffer at 3 MiB is advised from 4 to 22 MiB. The result is ignored
  // because the text can be written either way.
  const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + text.capacity()) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void append_columns_7_to_72(std::string_view text, const Line& line, std::string& out) {
  constexpr std::size_t kFirst = 7;
  constexpr std::size_t kLast = 72;
  const std::size_t length = line.content_end - line.begin;
  // The common line: ASCII without tabs.
  bool plain = true;
  // Only the first 72 bytes matter: if they are ASCII without tabs, byte offset and column agree.
  for (std::size_t i = line.begin; i < line.content_end && i < line.begin + kLast; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    // A line of 80 bytes gives 66 bytes from offset 6, one of 7 bytes gives its indicator alone,
    // and a shorter one gives nothing.
    if (length >= kFirst)
      out.append(text.substr(line.begin + kFirst - 1, std::min(length, kLast) - (kFirst - 1)));
    return;
  }
  std::size_t column = 1;
  std::size_t i = line.begin;
  while (i < line.content_end && column <= kLast) {
    const char c = text[i];
    if (c == '\t') {
      const std::size_t next_column = (column - 1) / kTabStop * kTabStop + kTabStop + 1;
      // A tab may straddle either margin, so only its columns within 7 to 72 become blanks: one at
      // column 5 adds two, for columns 7 and 8.
      for (std::size_t k = column; k < next_column && k <= kLast; ++k) {
        if (k >= kFirst) out += ' ';
      }
      column = next_column;
      ++i;
      continue;
    }
    const std::size_t n = codepoint_length_at(text, i, line.content_end);
    if (column >= kFirst) out.append(text.substr(i, n));
    ++column;
    i += n;
  }
}

}  // namespace ostrevan::preprocess::detail::lines
