/*
 * Checks how convert_to_utf8 and read_file_with_encoding turn bytes into UTF-8 text, and what the
 * caller learns when bytes do not map. Under the replace policy the text gets U+FFFD and one
 * warning is appended to the caller's list; under strict an exception is thrown and the list stays
 * as it was. The helpers rebuild the full message texts, so the tables hold only what varies, and
 * SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "test_files.hpp"

namespace ostrevan::preprocess {
namespace {

// A warning the caller's list held before the call.
core::Diagnostic note(const char* text) {
  return core::Diagnostic::warning(core::DiagnosticCode::parser_warning, text);
}

using core::exceptions::ValueError;
using namespace std::string_literals;
using testing::fixture_path;
using testing::read_fixture;
using testing::TempFolder;

// count is the number of U+FFFD characters in the decoded text, which can be smaller than the
// number of bad bytes: F0 9F 98 41 C0 80 has five, but F0 9F 98 becomes a single replacement, so
// the count is 3.
std::string lossy(std::string_view label, std::string_view encoding, int count) {
  return "Lossy decode of '" + std::string(label) + "' as " + std::string(encoding) + ": " +
         std::to_string(count) +
         " byte(s) could not be mapped and were replaced with U+FFFD. Set "
         "CopybookSearchPath.encoding explicitly to silence this warning.";
}

// byte must lie in 0 to 255, so that two hex digits and the terminator fill the buffer; snprintf
// would cut 0x100 to "10".
std::string cannot_decode(int byte, std::size_t offset, std::string_view encoding,
                          std::string_view reason) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", byte);
  return "Cannot decode byte 0x" + std::string(hex) + " at offset " + std::to_string(offset) +
         " as " + std::string(encoding) + ": " + std::string(reason) +
         " (encoding_errors='strict'). Set CopybookSearchPath.encoding to the correct codec, or "
         "use encoding_errors='replace' to substitute U+FFFD.";
}

struct ReplaceCase {
  const char* name;
  // A std::string because some rows contain zero bytes: the s suffix keeps FE FF 00 41 at four
  // bytes, where a plain literal would stop after two.
  std::string content;
  const char* encoding;
  std::string text;
  std::vector<std::string> warnings;
};

TEST(ConvertToUtf8, ReplacePolicy) {
  // Literals are split where a hex escape is followed by a letter from A to F, which the escape
  // would otherwise swallow. An unknown codec is no error under this policy: the bytes are decoded
  // as ascii, and the warning names ascii, not the requested codec. In cp037, 0x15 becomes U+0085,
  // which is C2 85 in UTF-8, while 0x25 becomes a line feed.
  const ReplaceCase cases[] = {
      {"empty content", "", "utf-8", "", {}},
      {"ascii with one high byte",
       "\x41\xE9\x42",
       "ascii",
       "A\xEF\xBF\xBD"
       "B",
       {lossy("<content>", "ascii", 1)}},
      {"unknown codec falls back to ascii",
       "\x41\xE9",
       "no-such-codec",
       "A\xEF\xBF\xBD",
       {lossy("<content>", "ascii", 1)}},
      {"unknown codec on pure ASCII", "MOVE", "no-such-codec", "MOVE", {}},
      {"empty codec name is unknown", "\xE9", "", "\xEF\xBF\xBD", {lossy("<content>", "ascii", 1)}},
      {"encoded U+FFFD counts",
       "\xEF\xBF\xBD",
       "utf-8",
       "\xEF\xBF\xBD",
       {lossy("<content>", "utf-8", 1)}},
      {"one U+FFFD per maximal subpart",
       "\xF0\x9F\x98"
       "A\xC0\x80",
       "utf-8",
       "\xEF\xBF\xBD"
       "A\xEF\xBF\xBD\xEF\xBF\xBD",
       {lossy("<content>", "utf-8", 3)}},
      {"utf-8-sig drops the mark",
       "\xEF\xBB\xBF"
       "A",
       "utf-8-sig",
       "A",
       {}},
      {"cp037 new-line byte",
       "\xC1\x15\xC2\x25",
       "cp037",
       "A\xC2\x85"
       "B\n",
       {}},
      {"caller-named code page", "\x4A\x5A", "cp500", "[]", {}},
      {"utf-16 by its mark", "\xFE\xFF\x00\x41"s, "utf-16", "A", {}},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<core::Diagnostic> warnings;
    EXPECT_EQ(convert_to_utf8(c.content, c.encoding, {.warnings = &warnings}), c.text);
    EXPECT_EQ(warning_texts(warnings), c.warnings);
    EXPECT_EQ(convert_to_utf8(c.content, c.encoding), c.text);  // no list: nothing recorded
  }
}

TEST(ConvertToUtf8, WarningsAreAppendedToTheCallersList) {
  std::vector<core::Diagnostic> warnings = {note("earlier")};
  (void)convert_to_utf8("A\xFF", "utf-8", {.source_label = "COPY1.cpy", .warnings = &warnings});
  EXPECT_EQ(warning_texts(warnings),
            (std::vector<std::string>{"earlier", lossy("COPY1.cpy", "utf-8", 1)}));
  // One warning covers the whole text with a total count, so it carries the label in file and no
  // location.
  EXPECT_EQ(warnings[1].code, core::DiagnosticCode::lossy_decode);
  EXPECT_EQ(warnings[1].file, "COPY1.cpy");
  EXPECT_FALSE(warnings[1].location);
}

struct StrictCase {
  const char* name;
  std::string content;
  const char* encoding;
  std::string message;
};

TEST(ConvertToUtf8, StrictPolicy) {
  // Offsets count bytes and point at the start of the failing sequence. In FF FE 41 00 00 DC the
  // mark takes offsets 0 and 1 and the letter 2 and 3, so the lone surrogate DC00 is reported at
  // 4, where its low byte 00 comes first. Unlike under replace, an unknown codec fails even for
  // plain ASCII content.
  const StrictCase cases[] = {
      {"invalid start byte", "\x41\xFF", "utf-8",
       cannot_decode(0xff, 1, "utf-8", "invalid start byte")},
      {"truncated sequence", "AB\xE2\x82", "utf-8",
       cannot_decode(0xe2, 2, "utf-8", "unexpected end of data")},
      {"ascii", "\x41\xE9\x42", "ascii",
       cannot_decode(0xe9, 1, "ascii", "ordinal not in range(128)")},
      // The offset counts the byte-order mark, and the byte is the one at that offset.
      {"utf-8-sig", "\xEF\xBB\xBF\x41\xFF", "utf-8-sig",
       cannot_decode(0xff, 4, "utf-8-sig", "invalid start byte")},
      {"utf-16 lone low surrogate", "\xFF\xFE\x41\x00\x00\xDC"s, "utf-16",
       cannot_decode(0x00, 4, "utf-16", "illegal encoding")},
      {"utf-16 odd length", "\xFF\xFE\x41", "utf-16",
       cannot_decode(0x41, 2, "utf-16", "truncated data")},
      {"unassigned in a code page", "\xBF", "iso-8859-8",
       cannot_decode(0xbf, 0, "iso-8859-8", "character maps to <undefined>")},
      {"unknown codec", "A", "no-such-codec",
       "Unknown encoding 'no-such-codec' (encoding_errors='strict'): unknown encoding: "
       "no-such-codec"},
  };
  for (const StrictCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<core::Diagnostic> warnings = {note("kept")};
    try {
      (void)convert_to_utf8(c.content, c.encoding,
                            {.source_label = "X.cpy", .warnings = &warnings, .errors = "strict"});
      // ADD_FAILURE lets the remaining rows run; FAIL would return from the test.
      ADD_FAILURE() << "no error";
    } catch (const EncodingError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.label(), "X.cpy");
      EXPECT_TRUE(error.cause() != nullptr);
    }
    EXPECT_EQ(warning_texts(warnings), std::vector<std::string>{"kept"});
  }
  // A U+FFFD that the content itself encodes is no error and records nothing.
  std::vector<core::Diagnostic> warnings;
  EXPECT_EQ(convert_to_utf8("\xEF\xBF\xBD", "utf-8", {.warnings = &warnings, .errors = "strict"}),
            "\xEF\xBF\xBD");
  EXPECT_TRUE(warnings.empty());
}

TEST(ConvertToUtf8, CauseCarriesTheDecoderError) {
  try {
    (void)convert_to_utf8("\x41\xFF", "utf-8", {.errors = "strict"});
    FAIL();
  } catch (const EncodingError& error) {
    try {
      // Rethrowing gives access to the typed exception inside the exception_ptr. A cause of
      // another type would escape the handler below and fail the test.
      std::rethrow_exception(error.cause());
    } catch (const core::charset::UnicodeDecodeError& cause) {
      EXPECT_EQ(cause.start(), 1u);
    }
  }
}

TEST(ConvertToUtf8, RejectsAnyOtherPolicyFirst) {
  for (const char* policy : {"Replace", "ignore", "", "STRICT"}) {
    SCOPED_TRACE(policy);
    // Empty content has nothing to decode, so its error shows that the policy is checked even when
    // no byte depends on it.
    for (const char* content : {"", "A"}) {
      try {
        (void)convert_to_utf8(content, "utf-8", {.errors = policy});
        FAIL();
      } catch (const ValueError& error) {
        EXPECT_EQ(error.what(), "encoding errors policy must be 'replace' or 'strict', got '" +
                                    std::string(policy) + "'");
      }
    }
  }
}

TEST(ReadFileWithEncoding, DetectsOrUsesTheOverride) {
  const std::string ascii = read_fixture("sample.cbl");
  EXPECT_EQ(read_file_with_encoding(fixture_path("sample.cbl")), ascii);
  EXPECT_EQ(read_file_with_encoding(fixture_path("sample_utf16le.cbl")), [&] {
    std::string crlf;
    // splitlines returns lines without their ends, so CR LF is added after each, the last
    // included. The UTF-16 fixture must hold the same lines as sample.cbl, and decoding must keep
    // its line ends.
    for (const auto line : core::text::splitlines(ascii)) {
      crlf += std::string(line) + "\r\n";
    }
    return crlf;
  }());
  // The override is used unchanged, with no detection: ASCII bytes read as code page 500.
  EXPECT_EQ(read_file_with_encoding(fixture_path("sample.cbl"), "cp500"),
            core::charset::decode(ascii, "cp500"));
}

TEST(ReadFileWithEncoding, EbcdicFilesDecodeWithoutLoss) {
  const std::string ascii = read_fixture("sample.cbl");
  const auto lines = core::text::splitlines(ascii);
  // The two files end their lines with different bytes, so their decoded texts differ too.
  // Comparing lines works because splitlines also breaks at U+0085.
  for (const char* name : {"sample_cp037_nl.cbl", "sample_cp037_lf.cbl"}) {
    SCOPED_TRACE(name);
    std::vector<core::Diagnostic> warnings;
    // Empty braces leave the override unset, so the encoding is detected.
    const std::string text =
        read_file_with_encoding(fixture_path(name), {}, {.warnings = &warnings});
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(core::text::splitlines(text), lines);
  }
  // 80-byte records without line ends, as a fixed-length data set arrives: one line per record,
  // one character per byte, nothing replaced.
  std::string records;
  // No padding is added, so the lines of sample.cbl must themselves be 80 characters wide;
  // stripping their trailing blanks would break the comparison.
  for (const auto line : lines) {
    records += line;
    records += '\n';
  }
  std::vector<core::Diagnostic> warnings;
  EXPECT_EQ(read_file_with_encoding(fixture_path("sample_cp037_records.cbl"), {},
                                    {.warnings = &warnings, .encoding_errors = "strict"}),
            records);
  // Taking off one line feed per line leaves the characters that came from the file: two records
  // give 162 - 2 = 160. Code points are counted because a character may need several bytes in
  // UTF-8.
  EXPECT_EQ(core::text::codepoint_length(records) - lines.size(),
            read_fixture("sample_cp037_records.cbl").size());
}

TEST(ReadFileWithEncoding, LatinOneCommentsAreLossyUnderDetection) {
  const std::string path = fixture_path("sample_latin1.cbl");
  std::vector<core::Diagnostic> warnings;
  const std::string text = read_file_with_encoding(path, {}, {.warnings = &warnings});
  // Each byte above 0x7F becomes one U+FFFD, so 14 is the number of such bytes in the fixture and
  // changes if its comments are edited.
  EXPECT_EQ(warning_texts(warnings), std::vector<std::string>{lossy(path, "ascii", 14)});
  EXPECT_TRUE(core::text::is_valid_utf8(text));
  warnings.clear();
  EXPECT_EQ(read_file_with_encoding(path, "latin-1", {.warnings = &warnings}),
            core::charset::decode(read_fixture("sample_latin1.cbl"), "latin-1"));
  EXPECT_TRUE(warnings.empty());
  try {
    (void)read_file_with_encoding(path, {}, {.encoding_errors = "strict"});
    FAIL();
  } catch (const EncodingError& error) {
    // rfind with position 0 matches only at the start, which makes this a prefix test. Offset 10
    // is the first byte above 0x7F in the fixture.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot decode byte 0xfc at offset 10 as ascii: ", 0),
              0u)
        << error.what();
    EXPECT_EQ(error.label(), path);
  }
}

TEST(ReadFileWithEncoding, Failures) {
  const TempFolder folder;
  const std::string missing = (folder.path() / "missing.cpy").string();
  const std::string no_such = "[Errno 2] No such file or directory: '" + missing + "'";
  const std::string readable = folder.write("ok.cpy", "MOVE A TO B.\n").string();
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> encoding_override;
    std::string policy;
    std::string message;
  };
  // The message prefix tells which step failed: a missing file fails in detection, or in reading
  // when an override skips detection. With a bad policy as well, the missing file is still what is
  // reported, so the read comes before the policy check.
  const Case cases[] = {
      {"missing file, detection", missing, std::nullopt, "replace",
       "Failed to detect encoding: " + no_such},
      {"missing file, override", missing, "cp037", "replace", "Failed to read file: " + no_such},
      {"missing file, bad policy", missing, "cp037", "ignore", "Failed to read file: " + no_such},
      {"bad policy on a readable file", readable, std::nullopt, "ignore",
       "Failed to read file: encoding errors policy must be 'replace' or 'strict', got 'ignore'"},
      {"directory with override", folder.path().string(), "utf-8", "replace",
       "Failed to read file: [Errno 21] Is a directory: '" + folder.path().string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<core::Diagnostic> warnings = {note("kept")};
    try {
      (void)read_file_with_encoding(c.path, c.encoding_override,
                                    {.warnings = &warnings, .encoding_errors = c.policy});
      ADD_FAILURE() << "no error";
    } catch (const EncodingError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.label(), c.path);
    }
    EXPECT_EQ(warning_texts(warnings), std::vector<std::string>{"kept"});
  }
}

TEST(ReadFileWithEncoding, EmptyOverrideIsACodecName) {
  const TempFolder folder;
  const auto path = folder.write("e.cpy", "\xC1\xC2\x40\xC3\x15");
  std::vector<core::Diagnostic> warnings;
  EXPECT_EQ(read_file_with_encoding(path), "AB C\xC2\x85");
  // The unknown name falls back to ascii: C1, C2 and C3 are replaced, hence the count of 3, while
  // 40 is an at sign and 15 stays a control character.
  EXPECT_EQ(read_file_with_encoding(path, "", {.warnings = &warnings}),
            "\xEF\xBF\xBD\xEF\xBF\xBD@\xEF\xBF\xBD\x15");
  EXPECT_EQ(warning_texts(warnings), std::vector<std::string>{lossy(path.string(), "ascii", 3)});
}

TEST(ReadFileWithEncoding, CorpusSourcesDecodeCleanly) {
  const std::filesystem::path corpus = std::string(OSTREVAN_CORPUS_DIR) + "/carddemo/app";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string extension = core::text::ascii_upper(entry.path().extension().string());
    if (!entry.is_regular_file() || (extension != ".CBL" && extension != ".CPY")) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string encoding = detect_encoding(entry.path());
    EXPECT_TRUE(encoding == "utf-8" || encoding == "ascii") << encoding;
    std::vector<core::Diagnostic> warnings;
    const std::string text = read_file_with_encoding(entry.path(), {}, {.warnings = &warnings});
    EXPECT_TRUE(core::text::is_valid_utf8(text));
    EXPECT_TRUE(warnings.empty());
    ++files;
  }
  // Guards against a pass that checked nothing because no file matched; at least 11 are needed.
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace ostrevan::preprocess
