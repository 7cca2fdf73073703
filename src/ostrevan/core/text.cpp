/*
 * Reads UTF-8 text as raw bytes and offers search, upper-casing, line splitting, slicing,
 * stripping and Python-style quoting on top. The code-point functions share one decoder,
 * decode_at, and step forward by the length it reports, which is at least one byte even for
 * ill-formed input, so their loops end. Work that concerns ASCII alone skips decoding and compares
 * bytes, sixteen at a time where SSE2 is there. The functions keep no state between calls, and the
 * views they return point into the caller's text.
 */
#include "ostrevan/core/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevan::core::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

using Decoded = DecodedCodePoint;

// Tells which bytes of a search word may be folded with 0x20. Folding other bytes would mix up
// unrelated characters: '@' | 0x20 is '`'.
constexpr bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// One code point at `pos` (< text.size()). An ill-formed sequence is consumed as its maximal
// well-formed prefix (at least one byte), the unit that gets one U+FFFD in Unicode practice.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  // Only the second byte's range depends on the lead byte; later bytes may be any continuation
  // byte.
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  char32_t value = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards only values past U+10FFFF, so
  // they end in the last branch together with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // past U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }

  for (std::size_t i = 1; i < length; ++i) {
    // The text ends inside the sequence: the i bytes read so far count as one unit, so E2 82 at
    // the end gives length 2.
    if (pos + i >= text.size()) return {kReplacement, i, false};
    const unsigned char next = byte(pos + i);
    const bool in_range =
        i == 1 ? (next >= second_min && next <= second_max) : is_continuation(next);
    // The offending byte is left for the next call, since it may start a character: E2 41 gives an
    // ill-formed unit of one byte, then 'A'.
    if (!in_range) return {kReplacement, i, false};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length, true};
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes of the line break starting at `pos`, or 0 when none starts there.
std::size_t line_break_length(std::string_view text, std::size_t pos) {
  // Reads past the end give 0, which matches no case below, so a final '\r' has length 1 and a
  // cut-off 0xC2 has length 0.
  const auto at = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  switch (at(pos)) {
    case '\r':
      return at(pos + 1) == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
      return 1;
    case 0xC2:
      // U+0085 is C2 85; U+2028 and U+2029 below are E2 80 A8 and E2 80 A9.
      return at(pos + 1) == 0x85 ? 2 : 0;
    case 0xE2:
      return at(pos + 1) == 0x80 && (at(pos + 2) == 0xA8 || at(pos + 2) == 0xA9) ? 3 : 0;
    default:
      return 0;
  }
}

// Python's str.isprintable() for one code point: everything but the general categories
// Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, except that the ASCII space is printable.
bool is_printable(char32_t codepoint) {
  // The space has category Zs, so it must be accepted before the switch would reject it.
  if (codepoint == ' ') return true;
  switch (u_charType(static_cast<UChar32>(codepoint))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Writes exactly `digits` hex digits, highest first: 0x1B with kind 'x' and 2 digits gives \x1b.
// Higher bits of the value would be lost, so the caller picks a width that holds it.
void append_hex_escape(std::string& out, char kind, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

// The membership test of a strip set: a byte table for ASCII sets, code points otherwise.
class CharSet {
 public:
  explicit CharSet(std::string_view chars) : ascii_only_(is_ascii(chars)) {
    if (ascii_only_) {
      for (char c : chars)
        bytes_[static_cast<unsigned char>(c)] = true;
    } else {
      for (std::size_t pos = 0; pos < chars.size();) {
        const Decoded d = decode_at(chars, pos);
        // Ill-formed parts of the set are left out; storing their U+FFFD would make a real U+FFFD
        // in the text strippable.
        if (d.valid) codepoints_ += d.codepoint;
        pos += d.length;
      }
    }
  }
  bool ascii_only() const { return ascii_only_; }
  // Meaningful for ASCII sets only: with any other set the table stays all false.
  bool contains_byte(char c) const { return bytes_[static_cast<unsigned char>(c)]; }
  bool contains(const Decoded& d) const {
    if (!d.valid) return false;
    // The range test comes first because a code point can lie far beyond the table's 256 entries.
    if (ascii_only_) return d.codepoint < 0x80 && bytes_[d.codepoint];
    return std::find(codepoints_.begin(), codepoints_.end(), d.codepoint) != codepoints_.end();
  }

 private:
  bool ascii_only_;
  std::array<bool, 256> bytes_{};
  std::u32string codepoints_;
};

// Byte offset of the first code point outside the set, or text.size() when everything is stripped.
std::size_t lstrip_end(std::string_view text, const CharSet& set) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    if (!set.contains(d)) break;
    pos += d.length;
  }
  return pos;
}

// Byte offset where the stripped tail begins. An ASCII set can scan backwards: an ASCII byte
// is never part of a multi-byte sequence.
std::size_t rstrip_begin(std::string_view text, const CharSet& set) {
  if (set.ascii_only()) {
    std::size_t end = text.size();
    while (end > 0 && set.contains_byte(text[end - 1]))
      --end;
    return end;
  }
  // With other sets the text is decoded from the front, and `end` moves past each code point that
  // is kept. For "é-é" and the set "é" it becomes 3 at the '-' and stays there, so the last two
  // bytes fall away.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    if (!set.contains(d)) end = pos;
  }
  return end;
}

// Largest piece of at most `limit` bytes from `pos` that does not cut a code point.
std::size_t chunk_length(std::string_view text, std::size_t pos, std::size_t limit) {
  if (text.size() - pos <= limit) return text.size() - pos;
  std::size_t cut = pos + limit;
  // A sequence has at most three continuation bytes, so three steps back reach its first byte. The
  // bound also stops the walk in ill-formed text, and the caller's loop still advances as long as
  // `limit` is above 3. text[cut] exists because more than `limit` bytes remain.
  for (int back = 0; back < 3 && is_continuation(static_cast<unsigned char>(text[cut])); ++back) {
    --cut;
  }
  return cut - pos;
}

}  // namespace

DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos) {
  return decode_at(text, pos);
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// `upper_word` must hold no lower-case ASCII letters, or nothing matches, because only the text is
// upper-cased. An empty word is found at `from` itself unless that lies past the end.
std::size_t find_ascii_upper(std::string_view text, std::string_view upper_word, std::size_t from) {
  const std::size_t n = upper_word.size();
  if (from > text.size()) return std::string_view::npos;
  if (n == 0) return from;
  if (n > text.size()) return std::string_view::npos;
  // Cannot wrap around, because a word longer than the text has already returned.
  const std::size_t last_start = text.size() - n;
  std::size_t at = from;
#if defined(__SSE2__)
  // Sixteen places at a time: only those whose first and last bytes are the word's (letters in
  // either case) are compared whole.
  const auto same_byte = [](char c) {
    // Setting bit 0x20 turns 'S' (0x53) into 's' (0x73), so one comparison covers both cases.
    // Bytes that are not letters get a fold of 0 and must match exactly.
    const char fold = is_ascii_letter(c) ? 0x20 : 0;
    return std::pair{_mm_set1_epi8(fold), _mm_set1_epi8(static_cast<char>(c | fold))};
  };
  const auto [first_fold, first] = same_byte(upper_word.front());
  const auto [last_fold, last] = same_byte(upper_word.back());
  // All sixteen places must be possible starts: at + 15 <= last_start. The tail load then ends at
  // or before the text's last byte, so neither load reads past it.
  for (; at + 16 <= last_start + 1; at += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i tails =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + n - 1));
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, first_fold), first),
                                        _mm_cmpeq_epi8(_mm_or_si128(tails, last_fold), last))));
    // The lowest bit is the leftmost place, so the first full match is also the earliest.
    while (candidates != 0) {
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(candidates));
      if (equals_ascii_upper(text.substr(place, n), upper_word)) return place;
      // Clears the lowest set bit: 0b1010 becomes 0b1000.
      candidates &= candidates - 1;
    }
  }
#endif
  // Takes the places too few to fill a block, or all of them without SSE2. It does not run when
  // `from` is past the last possible start.
  for (; at <= last_start; ++at) {
    if (equals_ascii_upper(text.substr(at, n), upper_word)) return at;
  }
  return std::string_view::npos;
}

bool contains_ascii_upper(std::string_view text, std::string_view upper_word) {
  return find_ascii_upper(text, upper_word) != std::string_view::npos;
}

std::size_t count_byte(std::string_view text, char byte) {
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // The mask has one bit for each equal byte, so its population count is the number of hits in
    // the block.
    count += static_cast<std::size_t>(
        std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))));
  }
#endif
  for (; at < text.size(); ++at)
    count += text[at] == byte ? 1 : 0;
  return count;
}

std::string upper(std::string_view text) {
  if (is_ascii(text)) return ascii_upper(text);
  // ICU strings hold at most 2^31 UTF-16 units; upper-casing in the root locale needs no
  // context across code points, so long text is mapped piece by piece.
  constexpr std::size_t kChunkBytes = std::size_t{1} << 28;
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // A piece must end between code points, or ICU would see two broken halves and put U+FFFD in
    // their place. Its length is at most 2^28, which fits the int32_t that ICU takes.
    const std::size_t length = chunk_length(text, pos, kChunkBytes);
    icu::UnicodeString piece = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data() + pos, static_cast<std::int32_t>(length)));
    piece.toUpper(icu::Locale::getRoot());
    // Appends to `out`, so the pieces join up in order.
    piece.toUTF8String(out);
    pos += length;
  }
  return out;
}

std::vector<std::string_view> splitlines(std::string_view text, bool keepends) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = line_break_length(text, pos);
    if (eol == 0) {
      // Stepping by single bytes finds no false break inside a character: continuation bytes are
      // 0x80 to 0xBF, and no line break starts with one.
      ++pos;
      continue;
    }
    const std::size_t next = pos + eol;
    // "a\r\n\nb" gives "a", "" and "b": the pair counts as one break, and the next '\n' ends an
    // empty line.
    lines.push_back(text.substr(start, (keepends ? next : pos) - start));
    start = pos = next;
  }
  // Only text after the last break makes another line, so "a\n" gives one line and an empty text
  // none.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::size_t codepoint_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count)
    pos += decode_at(text, pos).length;
  return count;
}

// Decodes the text once to count it and again up to the end of the slice, so even a short slice
// costs time in proportion to the whole text. For "naïve" and start -2, `first` is 3, which is
// byte 4 because ï takes two bytes, and the result is "ve".
std::string_view codepoint_slice(std::string_view text, std::ptrdiff_t start,
                                 std::optional<std::ptrdiff_t> stop) {
  const auto length = static_cast<std::ptrdiff_t>(codepoint_length(text));
  const auto clamp = [length](std::ptrdiff_t index) {
    // An index still negative after this is clamped to 0: -7 in a text of 5 becomes -2, then 0.
    if (index < 0) index += length;
    return std::clamp<std::ptrdiff_t>(index, 0, length);
  };
  const std::ptrdiff_t first = clamp(start);
  const std::ptrdiff_t last = stop ? clamp(*stop) : length;
  if (last <= first) return text.substr(0, 0);

  std::size_t pos = 0;
  std::ptrdiff_t index = 0;
  for (; index < first; ++index)
    pos += decode_at(text, pos).length;
  const std::size_t begin = pos;
  for (; index < last; ++index)
    pos += decode_at(text, pos).length;
  return text.substr(begin, pos - begin);
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Enough for any input, since each code point takes at least one byte.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    out += d.codepoint;
    pos += d.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t codepoint) {
  // These values have no UTF-8 form, so they are replaced before the length is chosen.
  if ((codepoint >= 0xD800 && codepoint <= 0xDFFF) || codepoint > 0x10FFFF) {
    codepoint = kReplacement;
  }
  const auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  if (codepoint < 0x80) {
    put(codepoint);
  } else if (codepoint < 0x800) {
    put(0xC0 | (codepoint >> 6));
    put(0x80 | (codepoint & 0x3F));
  } else if (codepoint < 0x10000) {
    // U+20AC gives E2, then 82, then AC: the top four bits and two groups of six.
    put(0xE0 | (codepoint >> 12));
    put(0x80 | ((codepoint >> 6) & 0x3F));
    put(0x80 | (codepoint & 0x3F));
  } else {
    put(0xF0 | (codepoint >> 18));
    put(0x80 | ((codepoint >> 12) & 0x3F));
    put(0x80 | ((codepoint >> 6) & 0x3F));
    put(0x80 | (codepoint & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view codepoints) {
  std::string out;
  out.reserve(codepoints.size());
  for (char32_t codepoint : codepoints)
    append_utf8(out, codepoint);
  return out;
}

std::string_view strip(std::string_view text, std::string_view chars) {
  if (is_ascii(chars)) {
    // An ASCII set strips ASCII bytes only, which never belong to a multi-byte sequence.
    const auto stripped = [chars](char c) {
      return static_cast<unsigned char>(c) < 0x80 && chars.find(c) != std::string_view::npos;
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Both loops stop where the ends meet, so a text made only of stripped characters gives an
    // empty view.
    while (begin < end && stripped(text[begin]))
      ++begin;
    while (end > begin && stripped(text[end - 1]))
      --end;
    return text.substr(begin, end - begin);
  }
  const CharSet set(chars);
  // The left end goes first, so the second scan sees only what is left.
  const std::string_view rest = text.substr(lstrip_end(text, set));
  return rest.substr(0, rstrip_begin(rest, set));
}

std::string_view lstrip(std::string_view text, std::string_view chars) {
  return text.substr(lstrip_end(text, CharSet(chars)));
}

std::string_view rstrip(std::string_view text, std::string_view chars) {
  return text.substr(0, rstrip_begin(text, CharSet(chars)));
}

std::string py_repr(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes are used only when they avoid escaping: it's becomes "it's", while a text
  // holding both kinds gets single quotes with its own single quotes escaped.
  const char quote = has_single && !has_double ? '"' : '\'';

  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!d.valid) {
      // Each byte is shown by itself, so the original bytes can be read back from the output.
      for (std::size_t i = 0; i < d.length; ++i) {
        append_hex_escape(out, 'x', static_cast<unsigned char>(text[pos + i]), 2);
      }
    } else if (d.codepoint == static_cast<char32_t>(quote) || d.codepoint == '\\') {
      out += '\\';
      out += static_cast<char>(d.codepoint);
    } else if (d.codepoint == '\t') {
      out += "\\t";
    } else if (d.codepoint == '\n') {
      out += "\\n";
    } else if (d.codepoint == '\r') {
      out += "\\r";
    } else if (d.codepoint < ' ' || d.codepoint == 0x7F) {
      // ASCII is settled here and in the next branch without asking ICU.
      append_hex_escape(out, 'x', d.codepoint, 2);
    } else if (d.codepoint < 0x7F || is_printable(d.codepoint)) {
      out.append(text, pos, d.length);
    } else if (d.codepoint <= 0xFF) {
      append_hex_escape(out, 'x', d.codepoint, 2);
    } else if (d.codepoint <= 0xFFFF) {
      append_hex_escape(out, 'u', d.codepoint, 4);
    } else {
      append_hex_escape(out, 'U', d.codepoint, 8);
    }
    pos += d.length;
  }
  out += quote;
  return out;
}

std::string py_repr(const std::optional<std::string>& text) {
  // Written without quotes, so an absent text differs from the text "None", which is shown as
  // 'None'.
  return text ? py_repr(std::string_view(*text)) : std::string("None");
}

}  // namespace ostrevan::core::text
