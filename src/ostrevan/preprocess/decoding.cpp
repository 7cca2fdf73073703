#include "ostrevan/preprocess/decoding.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/preprocess/encoding_detection.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/file_reading.hpp"

namespace ostrevan::preprocess {

namespace charset = core::charset;
using core::exceptions::ValueError;

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

std::size_t count_replacements(std::string_view decoded) {
  std::size_t count = 0;
  for (std::size_t pos = decoded.find(kReplacementUtf8); pos != std::string_view::npos;
       pos = decoded.find(kReplacementUtf8, pos + kReplacementUtf8.size())) {
    ++count;
  }
  return count;
}

// Decodes with charset::decode, moving `owned` (when given) instead of copying `content`.
// `owned` is left intact when the decode throws.
std::string decode_content(std::string_view content, std::string* owned, std::string_view encoding,
                           charset::Errors errors) {
  if (owned != nullptr) return charset::decode(std::move(*owned), encoding, errors);
  return charset::decode(content, encoding, errors);
}

std::string convert(std::string_view content, std::string* owned,
                    std::string_view detected_encoding, const ConvertOptions& options) {
  if (options.errors != "replace" && options.errors != "strict") {
    throw ValueError(fmt::format("encoding errors policy must be 'replace' or 'strict', got '{}'",
                                 options.errors));
  }
  if (options.errors == "strict") {
    try {
      return decode_content(content, owned, detected_encoding, charset::Errors::strict);
    } catch (const charset::UnicodeDecodeError& error) {
      throw EncodingError(
          options.source_label,
          fmt::format("Cannot decode byte 0x{:02x} at offset {} as {}: {} "
                      "(encoding_errors='strict'). Set CopybookSearchPath.encoding to the "
                      "correct codec, or use encoding_errors='replace' to substitute U+FFFD.",
                      error.byte(), error.start(), detected_encoding, error.reason()),
          std::current_exception());
    } catch (const charset::LookupError& error) {
      throw EncodingError(options.source_label,
                          fmt::format("Unknown encoding '{}' (encoding_errors='strict'): {}",
                                      detected_encoding, error.what()),
                          std::current_exception());
    }
  }

  std::string_view used_encoding = detected_encoding;
  std::string decoded;
  try {
    decoded = decode_content(content, owned, detected_encoding, charset::Errors::replace);
  } catch (const charset::UnicodeDecodeError&) {
    decoded =
        charset::decode(owned != nullptr ? *owned : content, "ascii", charset::Errors::replace);
    used_encoding = "ascii";
  } catch (const charset::LookupError&) {
    decoded =
        charset::decode(owned != nullptr ? *owned : content, "ascii", charset::Errors::replace);
    used_encoding = "ascii";
  }
  if (options.warnings != nullptr) {
    if (const std::size_t replaced = count_replacements(decoded); replaced > 0) {
      options.warnings->push_back(fmt::format(
          "Lossy decode of '{}' as {}: {} byte(s) could not be mapped and were replaced with "
          "U+FFFD. Set {} explicitly to silence this warning.",
          options.source_label, used_encoding, replaced, options.encoding_setting));
    }
  }
  return decoded;
}

}  // namespace

std::string convert_to_utf8(std::string_view content, std::string_view detected_encoding,
                            const ConvertOptions& options) {
  return convert(content, nullptr, detected_encoding, options);
}

namespace {

// What `read` returns; any failure but an EncodingError becomes one labelled `label`.
template <typename Read>
std::string labelled_failures(const std::string& label, Read read) {
  try {
    return read();
  } catch (const EncodingError&) {
    throw;
  } catch (const std::exception& error) {
    throw EncodingError(label, fmt::format("Failed to read file: {}", error.what()),
                        std::current_exception());
  }
}

}  // namespace

std::string read_file_with_encoding(const std::filesystem::path& file_path,
                                    const std::optional<std::string>& encoding_override,
                                    const ReadOptions& options) {
  const std::string encoding = encoding_override ? *encoding_override : detect_encoding(file_path);
  const std::string label = file_path.string();
  std::string raw_content = labelled_failures(label, [&] {
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (options.max_file_size) {
      limit = static_cast<std::size_t>(std::max<std::int64_t>(*options.max_file_size, 0)) + 1;
    }
    std::string bytes = detail::read_bytes(file_path, limit);
    if (options.max_file_size && bytes.size() == limit) {
      throw EncodingError(label, fmt::format("Failed to read file: more than the limit of {} bytes",
                                             *options.max_file_size));
    }
    return bytes;
  });
  return detail::decode_file_bytes(std::move(raw_content), label, encoding, options);
}

namespace detail {

std::string decode_file_bytes(std::string raw_content, const std::string& label,
                              const std::optional<std::string>& encoding_override,
                              const ReadOptions& options) {
  return labelled_failures(label, [&] {
    const std::string encoding =
        encoding_override ? *encoding_override
                          : _detect_encoding_of_bytes(
                                std::string_view(raw_content).substr(0, DETECT_PREFIX_BYTES + 1));
    return convert(raw_content, &raw_content, encoding,
                   {.source_label = label,
                    .warnings = options.warnings,
                    .errors = options.encoding_errors,
                    .encoding_setting = options.encoding_setting});
  });
}

}  // namespace detail

}  // namespace ostrevan::preprocess
