#pragma once

// Decoding COBOL sources and copybooks into UTF-8 text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"

namespace ostrevan::preprocess {

// The character that the "replace" policy puts in place of undecodable input.
inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

struct ConvertOptions {
  // Names the content in messages.
  std::string source_label = "<content>";
  // Receives the lossy-decode warning; null means that warnings are not collected.
  std::vector<core::Diagnostic>* warnings = nullptr;
  // "replace" or "strict".
  std::string errors = "replace";
  // The setting that the lossy-decode warning advises.
  std::string encoding_setting = "CopybookSearchPath.encoding";
};

// Decodes `content` with the codec `detected_encoding` into UTF-8 text.
// "replace": undecodable input becomes U+FFFD (an unknown codec falls back to ASCII) and a
// lossy-decode warning is appended when the text holds U+FFFD. "strict": the first
// undecodable byte or an unknown codec throws EncodingError labelled `source_label`.
// Any other policy throws core::exceptions::ValueError.
std::string convert_to_utf8(std::string_view content, std::string_view detected_encoding,
                            const ConvertOptions& options = {});

struct ReadOptions {
  std::vector<core::Diagnostic>* warnings = nullptr;
  std::string encoding_errors = "replace";
  // Largest file accepted, in bytes, enforced while reading; absent: no limit.
  std::optional<std::int64_t> max_file_size{};
  // The setting that the lossy-decode warning advises.
  std::string encoding_setting = "CopybookSearchPath.encoding";
};

// Reads the whole file and decodes it with `encoding_override`, or with the answer of
// detect_encoding when no override is given (an empty override is a codec name like any
// other). Every failure is an EncodingError labelled with the path.
std::string read_file_with_encoding(const std::filesystem::path& file_path,
                                    const std::optional<std::string>& encoding_override = {},
                                    const ReadOptions& options = {});

namespace detail {

// The bytes of a file decoded as read_file_with_encoding decodes them, the encoding detected
// from their first bytes when no override is given; `label` names the file.
std::string decode_file_bytes(std::string raw_content, const std::string& label,
                              const std::optional<std::string>& encoding_override,
                              const ReadOptions& options);

}  // namespace detail

}  // namespace ostrevan::preprocess
