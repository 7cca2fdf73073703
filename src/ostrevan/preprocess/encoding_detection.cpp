/*
 * Guesses a source file's encoding from its leading bytes. Byte order marks are tried first, then
 * a quick test for mostly printable ASCII with line ends, then valid UTF-8 with multi-byte
 * characters. What remains is scored twice, as ASCII bytes and as text decoded from EBCDIC, and
 * the better score wins. The order matters, since each test relies on the earlier ones having
 * turned away the cases it cannot tell apart.
 */
#include "ostrevan/preprocess/encoding_detection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/byte_counter.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/file_reading.hpp"

namespace ostrevan::preprocess {

namespace charset = core::charset;
namespace text = core::text;
using core::exceptions::ValueError;

namespace {

constexpr double kKeywordWeight = 0.1;
// Caps the keyword bonus at 0.3, so that keywords cannot outweigh the share of plausible
// characters.
constexpr int kMaxKeywordHits = 3;
constexpr double kNewlineBonus = 0.05;
constexpr double kUtf16Acceptance = 0.6;
constexpr double kDecisivePrintableRatio = 0.95;

using ByteSet = std::array<bool, 256>;

// The members of COBOL_TEXT_CHARS that are at most U+007F, as byte values (NEL left out).
constexpr ByteSet make_cobol_text_bytes() {
  // A table indexed by byte value, built at compile time, so that scoring a prefix costs one
  // lookup per byte instead of a search through the character list.
  ByteSet bytes{};
  for (const char32_t c : detail::COBOL_TEXT_CHARS) {
    if (c <= 0x7F) bytes[c] = true;
  }
  return bytes;
}

constexpr ByteSet COBOL_TEXT_BYTES = make_cobol_text_bytes();

bool is_cobol_text_char(char32_t c) {
  // NEL is tested apart because byte 0x85 is not NEL in ASCII and so has no place in the byte
  // table. The bound check also keeps the index inside the table for larger code points.
  return c == U'\u0085' || (c <= 0x7F && COBOL_TEXT_BYTES[c]);
}

// Counts how many different keywords occur, not how often: five times "DIVISION" is one hit.
// Matching is by substring, so "PICTURE" counts for "PIC". The text must already be in upper case.
int count_keywords(std::string_view upper_text) {
  int hits = 0;
  for (const std::string_view keyword : detail::COBOL_KEYWORDS) {
    if (upper_text.find(keyword) != std::string_view::npos) ++hits;
  }
  return hits;
}

struct AsciiFigures {
  // Bytes 0x20-0x7E, tab, LF and CR.
  std::size_t printable = 0;
  // An LF or a CR.
  bool newline = false;
};

// Handles 16 bytes at a time where SSE2 exists and leaves the rest to the plain loop, which
// continues from `at`. For 37 bytes that is two blocks and 5 single bytes. Both parts must accept
// the same bytes, or the result would depend on the platform.
AsciiFigures ascii_figures(std::string_view bytes) {
  AsciiFigures figures;
  std::size_t at = 0;
#if defined(__SSE2__)
  const auto splat = [](char c) { return _mm_set1_epi8(c); };
  detail::ByteCounter printable;
  __m128i newline = _mm_setzero_si128();
  for (; at + 16 <= bytes.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
    // 0x20-0x7E: at most 0x5E once 0x20 is taken off.
    const __m128i shifted = _mm_sub_epi8(block, splat(0x20));
    // SSE2 has no unsigned "at most" for bytes, so the maximum with 0x5E is compared to 0x5E. Byte
    // 0x7E shifts to 0x5E and passes, 0x7F shifts to 0x5F and fails, and 0x1F wraps to 0xFF and
    // fails.
    const __m128i visible = _mm_cmpeq_epi8(_mm_max_epu8(shifted, splat(0x5E)), splat(0x5E));
    const __m128i ends =
        _mm_or_si128(_mm_cmpeq_epi8(block, splat('\n')), _mm_cmpeq_epi8(block, splat('\r')));
    newline = _mm_or_si128(newline, ends);
    printable.add(_mm_or_si128(_mm_or_si128(visible, ends), _mm_cmpeq_epi8(block, splat('\t'))));
  }
  figures.printable = printable.total();
  figures.newline = _mm_movemask_epi8(newline) != 0;
#endif
  for (; at < bytes.size(); ++at) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    figures.printable += ((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r') ? 1 : 0;
    figures.newline = figures.newline || b == '\n' || b == '\r';
  }
  return figures;
}

bool starts_with(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

namespace detail {

double _score_cobol_plausibility(std::string_view text, bool newline_bonus) {
  // Also avoids dividing by zero below.
  if (text.empty()) return 0.0;
  const std::u32string characters = text::decode_utf8(text);
  const auto in_charset = std::count_if(characters.begin(), characters.end(), is_cobol_text_char);
  // The share is taken over characters, not UTF-8 bytes. With 90 of 100 characters in the set, two
  // keywords and the newline bonus, the score is 0.9 + 0.2 + 0.05 = 1.15, so it is no probability
  // and may exceed 1.
  double score = static_cast<double>(in_charset) / static_cast<double>(characters.size());
  const int keyword_hits = count_keywords(text::upper(text));
  score += kKeywordWeight * std::min(keyword_hits, kMaxKeywordHits);
  if (newline_bonus) score += kNewlineBonus;
  return score;
}

std::optional<std::string> _try_strict_utf8(std::string_view prefix, bool truncated) {
  try {
    return charset::decode(prefix, "utf-8", charset::Errors::strict);
  } catch (const charset::UnicodeDecodeError& error) {
    // A UTF-8 character has at most 4 bytes, so an error further from the end cannot come from the
    // cut. The sum is written this way round because `prefix.size() - 4` would wrap for a shorter
    // prefix.
    if (truncated && error.start() + 4 >= prefix.size()) {
      try {
        return charset::decode(prefix.substr(0, error.start()), "utf-8", charset::Errors::strict);
      } catch (const charset::UnicodeDecodeError&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
}

std::string _detect_encoding_of_bytes(std::string_view raw_bytes) {
  // Taken from the full input, before the prefix drops the extra byte that shows there is more.
  const bool truncated = raw_bytes.size() > DETECT_PREFIX_BYTES;
  const std::string_view prefix = raw_bytes.substr(0, DETECT_PREFIX_BYTES);

  if (prefix.empty()) return "utf-8";
  if (starts_with(prefix, "\xEF\xBB\xBF")) return "utf-8-sig";
  if (starts_with(prefix, "\xFF\xFE") || starts_with(prefix, "\xFE\xFF")) {
    // UTF-16 units are two bytes, so an odd last byte is left out; otherwise the strict decode
    // would fail on it.
    const std::string_view probe = prefix.substr(0, prefix.size() - prefix.size() % 2);
    std::string decoded_utf16;
    try {
      decoded_utf16 = charset::decode(probe, "utf-16", charset::Errors::strict);
    } catch (const charset::UnicodeDecodeError&) {
      decoded_utf16.clear();
    }
    // The mark alone does not decide: text scoring below 0.6 falls through to the byte-based
    // tests.
    if (!decoded_utf16.empty() &&
        _score_cobol_plausibility(decoded_utf16, /*newline_bonus=*/false) >= kUtf16Acceptance) {
      return "utf-16";
    }
  }

  // Most texts are decided by these two figures alone.
  const auto [ascii_printable, has_ascii_newline] = ascii_figures(prefix);

  const double length = static_cast<double>(prefix.size());
  const double printable_ratio = static_cast<double>(ascii_printable) / length;
  const std::optional<std::string> utf8_text = _try_strict_utf8(prefix, truncated);
  // Plain ASCII is valid UTF-8 and so is reported as "utf-8"; "ascii" is the answer for bytes that
  // failed the UTF-8 check.
  const char* const utf8_or_ascii = utf8_text ? "utf-8" : "ascii";

  // The line end is required because the EBCDIC space, 0x40, is a printable "@" in ASCII, so
  // padded EBCDIC text can also reach a high ratio.
  if (has_ascii_newline && printable_ratio >= kDecisivePrintableRatio) return utf8_or_ascii;
  if (utf8_text && std::any_of(utf8_text->begin(), utf8_text->end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return "utf-8";
  }

  std::size_t ascii_cobol_chars = 0;
  bool has_ebcdic_newline = false;
  for (const char c : prefix) {
    const auto b = static_cast<unsigned char>(c);
    ascii_cobol_chars += COBOL_TEXT_BYTES[b] ? 1 : 0;
    has_ebcdic_newline = has_ebcdic_newline || b == 0x15 || b == 0x25;
  }
  // Built like _score_cobol_plausibility but straight from the bytes, on the same scale, so that
  // the two scores can be compared.
  double ascii_score = static_cast<double>(ascii_cobol_chars) / length;
  ascii_score +=
      kKeywordWeight * std::min(count_keywords(text::ascii_upper(prefix)), kMaxKeywordHits);
  if (has_ascii_newline) ascii_score += kNewlineBonus;

  const std::string ebcdic_text = charset::decode(prefix, "cp037", charset::Errors::replace);
  const double ebcdic_score = _score_cobol_plausibility(ebcdic_text, has_ebcdic_newline);

  // A tie goes to the ASCII side; EBCDIC has to score strictly higher.
  return ebcdic_score > ascii_score ? "cp037" : utf8_or_ascii;
}

}  // namespace detail

std::string detect_encoding(const std::filesystem::path& file_path) {
  std::string raw_bytes;
  try {
    raw_bytes = detail::read_bytes(file_path, DETECT_PREFIX_BYTES + 1);
  } catch (const detail::OSError& error) {
    throw EncodingError(file_path.string(),
                        fmt::format("Failed to detect encoding: {}", error.what()),
                        std::current_exception());
  } catch (const ValueError& error) {
    throw EncodingError(file_path.string(),
                        fmt::format("Failed to detect encoding: {}", error.what()),
                        std::current_exception());
  }
  return detail::_detect_encoding_of_bytes(raw_bytes);
}

}  // namespace ostrevan::preprocess
