#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevan::core::text {

// The ASCII characters that Python's str.isspace() accepts; the default set of the strip family.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\r\v\f\x1c\x1d\x1e\x1f";

// Upper-cases a-z only; every other byte is copied unchanged.
std::string ascii_upper(std::string_view text);
// `c` with an ASCII lower-case letter upper-cased.
constexpr char ascii_upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// True when `text` with its ASCII letters upper-cased is `upper_word`.
constexpr bool equals_ascii_upper(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper_char(text[i]) != upper_word[i]) return false;
  }
  return true;
}

// True when `text` with its ASCII letters upper-cased holds `upper_word` somewhere.
bool contains_ascii_upper(std::string_view text, std::string_view upper_word);
// The first place at or after `from` where it does, or npos.
std::size_t find_ascii_upper(std::string_view text, std::string_view upper_word,
                             std::size_t from = 0);

// How many times `byte` occurs in `text`.
std::size_t count_byte(std::string_view text, char byte);

// Full Unicode upper-casing with the root locale, like Python's str.upper() ("straße" ->
// "STRASSE"). Pure ASCII input never reaches ICU. Each ill-formed UTF-8 sequence becomes U+FFFD.
std::string upper(std::string_view text);

// Lines split on the boundaries of Python's str.splitlines: \n, \r\n, \r, \v, \f, \x1c, \x1d,
// \x1e, U+0085, U+2028 and U+2029. A final line end yields no trailing empty line. The views
// point into `text`.
std::vector<std::string_view> splitlines(std::string_view text, bool keepends = false);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Code points of the UTF-8 text; each ill-formed sequence counts as one (as U+FFFD would).
std::size_t codepoint_length(std::string_view text);

// text[start:stop] in code points with Python's slice rules (negative indices count from the
// end, out-of-range indices are clamped, absent stop means the end). Returns a view into `text`.
std::string_view codepoint_slice(std::string_view text, std::ptrdiff_t start,
                                 std::optional<std::ptrdiff_t> stop = std::nullopt);

// One code point of UTF-8 text, read at a byte position.
struct DecodedCodePoint {
  char32_t codepoint;  // U+FFFD when !valid
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};

// The code point at byte `pos` (< text.size()). An ill-formed sequence (overlong forms,
// surrogates, values past U+10FFFF, truncation) is consumed as its maximal well-formed prefix,
// at least one byte: the unit that gets one U+FFFD.
DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos);

// Code points of the UTF-8 text; each ill-formed sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);

// UTF-8 of the code points; surrogates and values past U+10FFFF become U+FFFD.
std::string encode_utf8(std::u32string_view codepoints);
void append_utf8(std::string& out, char32_t codepoint);

// Python's str.strip / lstrip / rstrip with a set of characters (UTF-8; each code point of
// `chars` is one member). Ill-formed sequences of `text` are never stripped. By default only
// ASCII whitespace is stripped, not U+00A0 or other Unicode spaces. Returns a view into `text`.
std::string_view strip(std::string_view text, std::string_view chars = kAsciiWhitespace);
std::string_view lstrip(std::string_view text, std::string_view chars = kAsciiWhitespace);
std::string_view rstrip(std::string_view text, std::string_view chars = kAsciiWhitespace);

// Python's repr() of a str: quoted text with backslash escapes; printable non-ASCII is kept.
// Printability follows ICU's Unicode properties (see text.cpp); ill-formed UTF-8 bytes are
// shown as \xNN.
std::string py_repr(std::string_view text);
// "None" when absent.
std::string py_repr(const std::optional<std::string>& text);
// Without these, a std::string or a literal would fit both overloads above equally well.
inline std::string py_repr(const std::string& text) {
  return py_repr(std::string_view(text));
}
inline std::string py_repr(const char* text) {
  return py_repr(std::string_view(text));
}

}  // namespace ostrevan::core::text
