#pragma once

// Encoding detection of COBOL sources and copybooks.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrevan::preprocess {

// Leading bytes examined by detect_encoding.
inline constexpr std::size_t DETECT_PREFIX_BYTES = 65536;

// Names the encoding of a COBOL source or copybook file from its first
// DETECT_PREFIX_BYTES bytes: "utf-8-sig", "utf-16", "utf-8", "ascii" or "cp037" (which stands
// for every single-byte EBCDIC code page). Reads at most DETECT_PREFIX_BYTES + 1 bytes.
// Throws EncodingError "Failed to detect encoding: {error}" when the file cannot be opened or
// read, or is not a regular file.
std::string detect_encoding(const std::filesystem::path& file_path);

namespace detail {

// The characters that count as COBOL text: letters, digits, space, the 16 marks of COBOL
// punctuation and arithmetic, tab, LF, CR and NEL (U+0085, code page 037's new-line byte).
inline constexpr std::u32string_view COBOL_TEXT_CHARS =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    U" .,;:'\"()<>=+-*/$\t\n\r\u0085";

inline constexpr std::array<std::string_view, 6> COBOL_KEYWORDS = {"DIVISION", "SECTION", "PIC",
                                                                   "COPY",     "VALUE",   "FILLER"};

// How much `text` (UTF-8) looks like COBOL source: the share of its characters that are in
// COBOL_TEXT_CHARS, plus 0.1 for each keyword found in the upper-cased text (at most 3), plus
// 0.05 when `newline_bonus` is set. 0.0 for the empty text.
double _score_cobol_plausibility(std::string_view text, bool newline_bonus);

// `prefix` decoded as UTF-8, or absent when it is not UTF-8. When `truncated` is set, an
// error within the last 4 bytes is taken for a character cut off by the prefix and the text
// before it is returned.
std::optional<std::string> _try_strict_utf8(std::string_view prefix, bool truncated);

// detect_encoding's answer for the bytes it read from a file (at most
// DETECT_PREFIX_BYTES + 1 of them).
std::string _detect_encoding_of_bytes(std::string_view raw_bytes);

}  // namespace detail

}  // namespace ostrevan::preprocess
