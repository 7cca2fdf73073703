/*
 * Turns raw source bytes into UTF-8 text, under a policy that either substitutes U+FFFD or throws.
 * A file is read under an optional size limit, its codec is given by the caller or detected, and
 * its bytes go through convert, which the in-memory entry point shares. EBCDIC files made of
 * 80-byte records without line ends are then cut into lines. The raw buffer is moved into the
 * decoder, so whatever depends on the original bytes has to be worked out before that step.
 */
#include "ostrevan/preprocess/decoding.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/encoding_detection.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

namespace charset = core::charset;
using core::exceptions::ValueError;

namespace {

// Decodes with charset::decode, moving `owned` (when given) instead of copying `content`, and
// counts the U+FFFD characters of the result. `owned` is left intact when the decode throws.
std::string decode_content(std::string_view content, std::string* owned, std::string_view encoding,
                           charset::Errors errors, std::size_t& replaced) {
  if (owned != nullptr) return charset::decode(std::move(*owned), encoding, errors, replaced);
  return charset::decode(content, encoding, errors, replaced);
}

// Strict mode returns or throws inside its own branch and never adds a warning; only the replace
// path goes on to the ASCII fallback and the lossy-decode check. When `owned` is given, its bytes
// may be gone after a successful decode, so a caller must not read them again.
std::string convert(std::string_view content, std::string* owned,
                    std::string_view detected_encoding, const ConvertOptions& options) {
  if (options.errors != "replace" && options.errors != "strict") {
    throw ValueError(fmt::format("encoding errors policy must be 'replace' or 'strict', got '{}'",
                                 options.errors));
  }
  std::size_t replaced = 0;
  if (options.errors == "strict") {
    try {
      return decode_content(content, owned, detected_encoding, charset::Errors::strict, replaced);
    } catch (const charset::UnicodeDecodeError& error) {
      // The codec error is kept as the cause, while the message gives the byte, its offset and the
      // codec, which is what a user needs to pick another encoding.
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
    decoded = decode_content(content, owned, detected_encoding, charset::Errors::replace, replaced);
  } catch (const charset::UnicodeDecodeError&) {
    // The fallback reads `*owned` when there is one: decode_file_bytes passes `content` as a view
    // of that same string, and decode_content leaves the string intact when it throws.
    decoded = charset::decode(owned != nullptr ? *owned : content, "ascii",
                              charset::Errors::replace, replaced);
    // Keeps the warning below truthful, since it names the codec that produced the text and not
    // the one first asked for.
    used_encoding = "ascii";
  } catch (const charset::LookupError&) {
    decoded = charset::decode(owned != nullptr ? *owned : content, "ascii",
                              charset::Errors::replace, replaced);
    used_encoding = "ascii";
  }
  if (options.warnings != nullptr) {
    if (replaced > 0) {
      options.warnings->push_back(core::Diagnostic::in_file(
          core::DiagnosticCode::lossy_decode, options.source_label, 0,
          fmt::format(
              "Lossy decode of '{}' as {}: {} byte(s) could not be mapped and were replaced with "
              "U+FFFD. Set {} explicitly to silence this warning.",
              options.source_label, used_encoding, replaced, options.encoding_setting)));
    }
  }
  return decoded;
}

}  // namespace

std::string convert_to_utf8(std::string_view content, std::string_view detected_encoding,
                            const ConvertOptions& options) {
  // With no owned string the decoder works from the caller's view, so the caller's bytes stay
  // untouched.
  return convert(content, nullptr, detected_encoding, options);
}

namespace {

// What `read` returns; any failure but an EncodingError becomes one labelled `label`.
template <typename Read>
std::string labelled_failures(const std::string& label, Read read) {
  try {
    return read();
  } catch (const EncodingError&) {
    // Passed on unchanged, because it already has its label and wording; the handler below would
    // put a second "Failed to read file:" in front of, for example, the size-limit message.
    throw;
  } catch (const std::exception& error) {
    throw EncodingError(label, fmt::format("Failed to read file: {}", error.what()),
                        std::current_exception());
  }
}

// Counted in bytes by is_fixed_records and in characters by split_records. The two agree only
// because the accepted code pages are decoded one byte to one character.
constexpr std::size_t kRecordLength = 80;

// The IBM EBCDIC code pages, by the names a caller gives them ("cp037", "cp1047", "ibm-500").
bool is_ebcdic_codec(std::string_view name) {
  // The name is split into its digits and the letters before the first digit, then each part is
  // checked. "cp037" gives "CP" and "037", "ibm-500" gives "IBM-" and "500". A name without digits
  // leaves `digits` empty and matches no page.
  std::string digits;
  for (const char c : name) {
    if (c >= '0' && c <= '9') digits += c;
  }
  std::string letters =
      ostrevan::core::text::ascii_upper(name.substr(0, name.find_first_of("0123456789")));
  if (letters != "CP" && letters != "IBM" && letters != "IBM-") return false;
  // Drops leading zeros so that "037" matches the entry "37", but keeps the last digit so the
  // string is never emptied here.
  while (digits.size() > 1 && digits.front() == '0')
    digits.erase(digits.begin());
  static constexpr std::string_view kPages[] = {
      "37",   "273",  "277",  "278",  "280",  "284",  "285",  "290",  "297",  "420",
      "424",  "500",  "870",  "871",  "875",  "1025", "1026", "1047", "1140", "1141",
      "1142", "1143", "1144", "1145", "1146", "1147", "1148", "1149"};
  for (const std::string_view page : kPages) {
    if (digits == page) return true;
  }
  return false;
}

// EBCDIC text as a mainframe stores it in a fixed-length data set: 80-byte records one after
// the other, with no line ends.
bool is_fixed_records(std::string_view raw, std::string_view encoding) {
  // A single record of 80 bytes is left alone, as there is nothing to separate; 160 bytes qualify,
  // 161 do not.
  if (raw.size() <= kRecordLength || raw.size() % kRecordLength != 0) return false;
  if (!is_ebcdic_codec(encoding)) return false;
  // The EBCDIC new-line, line-feed and carriage-return bytes. One of them anywhere means the text
  // has line ends of its own, and cutting every 80 characters would break its lines in the wrong
  // places.
  return raw.find_first_of(std::string_view("\x15\x25\x0d", 3)) == std::string_view::npos;
}

// One line per record of a text whose characters each came from one byte.
std::string split_records(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / kRecordLength + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Steps by code points because the text is UTF-8 by now: a record holding one cent sign is
    // still 80 characters but takes 81 bytes, and a cut by bytes would shift every later record.
    const std::size_t end =
        detail::lines::advance_codepoints(text, pos, text.size(), kRecordLength);
    out.append(text.substr(pos, end - pos));
    // The last record gets a line end too, so 160 characters become two complete lines.
    out += '\n';
    pos = end;
  }
  return out;
}

}  // namespace

std::string read_file_with_encoding(const std::filesystem::path& file_path,
                                    const std::optional<std::string>& encoding_override,
                                    const ReadOptions& options) {
  // Detection opens the file separately and runs outside labelled_failures, so its errors keep the
  // wording "Failed to detect encoding". The result is passed down as an override, which keeps
  // decode_file_bytes from detecting again.
  const std::string encoding = encoding_override ? *encoding_override : detect_encoding(file_path);
  const std::string label = file_path.string();
  std::string raw_content = labelled_failures(label, [&] {
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (options.max_file_size) {
      // One byte beyond the maximum is requested, to tell a file that just fits from one that is
      // too large: with a maximum of 100 the limit is 101, so 100 bytes pass and 101 are refused.
      // A negative maximum acts as 0, which only an empty file meets.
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
    // The extra byte past the prefix is how the detector learns that the content goes on, and so
    // that a character may be cut at the prefix's end.
    const std::string encoding =
        encoding_override ? *encoding_override
                          : _detect_encoding_of_bytes(
                                std::string_view(raw_content).substr(0, DETECT_PREFIX_BYTES + 1));
    // Must come before convert, which moves `raw_content` away; the record test needs the raw
    // length and the raw line-end bytes.
    const bool records = is_fixed_records(raw_content, encoding);
    std::string text = convert(raw_content, &raw_content, encoding,
                               {.source_label = label,
                                .warnings = options.warnings,
                                .errors = options.encoding_errors,
                                .encoding_setting = options.encoding_setting});
    return records ? split_records(text) : text;
  });
}

}  // namespace detail

}  // namespace ostrevan::preprocess
