// Arbitrary bytes through encoding detection and both decode policies, as content and as a
// file's bytes. The first byte picks the codec; the rest is the content.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/text_lines.hpp"
#include "ostrevan/preprocess/welmarn.hpp"

namespace {

namespace charset = ostrevan::core::charset;
namespace preprocess = ostrevan::preprocess;

// The first input byte modulo 14 picks the entry, so 14 gives utf-8 again; reordering the names
// changes what a saved input tests.
constexpr const char* kCodecs[] = {"utf-8",   "utf-8-sig", "utf-16", "ascii",     "cp037",
                                   "cp1047",  "cp500",     "cp273",  "shift_jis", "utf-32",
                                   "latin-1", "UTF-16LE",  "",       "no-such"};

void check(bool condition) {
  if (!condition) std::abort();
}

// The replace policy runs first because its output is the reference: a strict decode must either
// return the same text or throw an error that points into the content.
void decode_both_ways(std::string_view content, const char* codec) {
  std::string replaced;
  try {
    replaced = charset::decode(content, codec, charset::Errors::replace);
  } catch (const charset::LookupError&) {
    return;
  }
  check(ostrevan::core::text::is_valid_utf8(replaced));
  try {
    check(charset::decode(content, codec, charset::Errors::strict) == replaced);
  } catch (const charset::UnicodeDecodeError& error) {
    // The range is half-open and not empty: a bad last byte of four gives start 3 and end 4.
    // Checking start first also keeps the index into content below in bounds.
    check(error.start() < content.size() && error.end() <= content.size());
    check(error.start() < error.end());
    check(error.byte() == static_cast<unsigned char>(content[error.start()]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* codec = kCodecs[data[0] % std::size(kCodecs)];
  const std::string_view content = bytes.substr(1);

  const std::string detected = preprocess::detail::_detect_encoding_of_bytes(content);
  check(detected == "utf-8" || detected == "utf-8-sig" || detected == "utf-16" ||
        detected == "ascii" || detected == "cp037");
  decode_both_ways(content, detected.c_str());
  decode_both_ways(content, codec);

  std::vector<ostrevan::core::Diagnostic> warnings;
  const std::string text = preprocess::convert_to_utf8(content, codec, {.warnings = &warnings});
  // However many bytes are malformed, one conversion may add at most one warning.
  check(ostrevan::core::text::is_valid_utf8(text) && warnings.size() <= 1);
  try {
    (void)preprocess::convert_to_utf8(content, codec, {.errors = "strict"});
  } catch (const preprocess::EncodingError&) {
  }

  // As a file's bytes: the same text, but that EBCDIC records without line ends become lines.
  const std::string as_file =
      preprocess::detail::decode_file_bytes(std::string(content), "<fuzz>", codec, {});
  check(ostrevan::core::text::is_valid_utf8(as_file));
  // A difference is accepted only as a split into 80-column records: 160 bytes of content must
  // give two lines which, joined without their line ends, equal the text above.
  if (as_file != text) {
    std::string joined;
    std::size_t lines = 0;
    for (const auto& record : preprocess::detail::lines::each_line(as_file)) {
      const std::string_view line = preprocess::detail::lines::content_of(as_file, record);
      // Counts code points, not bytes, since one EBCDIC byte can become two bytes of UTF-8.
      check(ostrevan::core::text::codepoint_length(line) == 80);
      joined += line;
      ++lines;
    }
    // The product rules out a short last record, as 170 bytes cannot be whole lines of 80.
    check(joined == text && lines * 80 == content.size());
  }
  return 0;
}
