/*
 * Checks how the encoding of a source file is guessed from its first bytes, and which error comes
 * out when the file cannot be read. Each content in the table is written to a temporary file for
 * detect_encoding and also passed directly to the byte-level function, and both must give the same
 * codec name. The plausibility score and the lenient UTF-8 attempt are tested separately at their
 * exact limits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ostrevan/preprocess/welmarn.hpp"
#include "test_files.hpp"

namespace ostrevan::preprocess {
namespace {

using testing::fixture_path;
using testing::read_fixture;
using testing::TempFolder;
using namespace std::string_literals;

// Pairs each byte with a zero byte, which is correct for ASCII input only: A becomes 41 00 in
// little-endian order and 00 41 in big-endian.
std::string utf16(std::string_view ascii, bool little_endian, bool bom = true) {
  std::string out = bom ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char c : ascii) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += unit;
  return out;
}

struct DetectCase {
  const char* name;
  std::string bytes;
  const char* expected;
};

std::vector<DetectCase> detection_cases() {
  const std::string identification = "       IDENTIFICATION DIVISION.\r\n";
  const std::string move_cp037 = "\xD4\xD6\xE5\xC5\x40\xC1\x40\xE3\xD6\x40\xC2\x4B";
  // 65535 ASCII bytes with line ends, then the two bytes of U+00E9 straddling the prefix end.
  const std::string long_ascii = repeat(std::string(79, 'A') + "\n", 820).substr(0, 65535);
  // A UTF-8 mark settles the answer whatever follows. A UTF-16 mark does not: alone, with a lone
  // surrogate or with text unlike COBOL, another codec is chosen. In the share row, 19 of each 20
  // bytes are ASCII, which is 0.95. long_ascii plus C3 gives ascii because the file really ends
  // there, whereas C3 A9 with more text is only cut by the prefix.
  return {
      {"empty file", "", "utf-8"},
      {"utf-8 mark, nothing valid after it", "\xEF\xBB\xBF\xFF\xFE", "utf-8-sig"},
      {"utf-16le mark and COBOL text", utf16(identification, true), "utf-16"},
      {"utf-16be mark and COBOL text", utf16(identification, false), "utf-16"},
      {"utf-16 with an odd last byte", utf16("MOVE A TO B.", true) + "A", "utf-16"},
      {"utf-16 mark only", "\xFF\xFE", "ascii"},
      {"utf-16 text that is not COBOL", utf16("@@##%%__@@", true), "cp037"},
      {"utf-16 with a lone surrogate", utf16("MOVE A TO B.", true) + "\x00\xDC"s, "ascii"},
      {"bom-less utf-16", utf16(identification, true, false), "utf-8"},
      {"7-bit ASCII source", read_fixture("sample.cbl"), "utf-8"},
      {"printable share exactly 0.95", repeat("ABCDEFGHIJKLMNOPQ\n\xE9S", 50), "ascii"},
      {"ASCII statement without line end", "MOVE A TO B.", "utf-8"},
      {"cp037 statement without line end", move_cp037, "cp037"},
      {"utf-8 without line ends", "\xC3\x84\xC3\x96\xC3\x9C", "utf-8"},
      {"character cut by the prefix end", long_ascii + "\xC3\xA9" + "more", "utf-8"},
      {"lone lead byte at the very end", long_ascii + "\xC3", "ascii"},
      {"EBCDIC with NL line ends", read_fixture("sample_cp037_nl.cbl"), "cp037"},
      {"EBCDIC with LF line ends", read_fixture("sample_cp037_lf.cbl"), "cp037"},
      {"EBCDIC 80-byte records", read_fixture("sample_cp037_records.cbl"), "cp037"},
      {"UTF-16 sample program", read_fixture("sample_utf16le.cbl"), "utf-16"},
      {"Latin-1 letters in comments", read_fixture("sample_latin1.cbl"), "ascii"},
      {"Latin-1 dense comments",
       repeat("      * \xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9\xE8\xE0\n       MOVE A TO B.\n", 3),
       "ascii"},
      {"one ASCII letter", "A", "utf-8"},
      {"one EBCDIC letter", "\xC1", "cp037"},
      {"EBCDIC space alone", "@", "cp037"},
      {"equal scores go to the ASCII side", std::string(1, '\0'), "utf-8"},
      {"equal scores, not UTF-8", "\xFF", "ascii"},
  };
}

TEST(DetectEncoding, AnswersForFileContents) {
  const TempFolder folder;
  for (const DetectCase& c : detection_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_encoding(folder.write("case.cbl", c.bytes)), c.expected);
    // One byte beyond the prefix is passed so that longer contents can be told from those ending
    // exactly at the limit.
    EXPECT_EQ(detail::_detect_encoding_of_bytes(c.bytes.substr(0, DETECT_PREFIX_BYTES + 1)),
              c.expected);
  }
}

TEST(DetectEncoding, ExaminesOnlyThePrefix) {
  const TempFolder folder;
  // EBCDIC after the first 65536 ASCII bytes changes nothing.
  std::string bytes = repeat("       MOVE A TO B.\n", 4000);
  bytes += repeat("\xC1\xC2\x40\x15", 1000);
  EXPECT_EQ(detect_encoding(folder.write("long.cbl", bytes)), "utf-8");
}

TEST(DetectEncoding, FailsWhenTheFileCannotBeRead) {
  const TempFolder folder;
  const auto fifo = folder.path() / "pipe";
  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would hang the
  // test; detection must turn the pipe down without waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string missing = (folder.path() / "missing.cpy").string();
  // The explicit length 8 keeps the zero byte and the characters after it in the path.
  const Case cases[] = {
      {missing,
       "Failed to detect encoding: [Errno 2] No such file or directory: '" + missing + "'"},
      {folder.path().string(),
       "Failed to detect encoding: [Errno 21] Is a directory: '" + folder.path().string() + "'"},
      {fifo.string(), "Failed to detect encoding: Not a regular file: '" + fifo.string() + "'"},
      {std::string("bad\0name", 8), "Failed to detect encoding: embedded null byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      (void)detect_encoding(c.path);
      FAIL() << "no error";
    } catch (const EncodingError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.label(), c.path);
      EXPECT_TRUE(error.cause() != nullptr);
    }
  }
}

TEST(ScoreCobolPlausibility, CountsCharactersKeywordsAndLineEnds) {
  struct Case {
    const char* text;
    bool newline_bonus;
    double expected;
  };
  // The score is the share of characters in the COBOL set, plus 0.1 for each different keyword up
  // to three, plus 0.05 when the flag is set and the text is not empty. The flag alone decides:
  // MOVE has no line end and still gets the 0.05. EXPECT_EQ compares doubles exactly, so the
  // expected values are spelled out as sums.
  const Case cases[] = {
      {"", true, 0.0},
      {"MOVE", false, 1.0},
      {"MOVE", true, 1.0 + 0.05},
      {"__%@", true, 0.0 + 0.05},
      {"A_", false, 0.5},
      {"PICTURE", false, 1.0 + 0.1},  // "PIC" inside a longer word
      {"division", false, 1.0 + 0.1},
      {"DIVISION SECTION PIC COPY VALUE FILLER", false, 1.0 + 0.1 * 3},
      {"COPY COPY COPY", false, 1.0 + 0.1},
      // Full upper-casing: U+00DF is outside the set but upper-cases to "SS".
      {"\xC3\x9F"
       "ECTION",
       false, 6.0 / 7.0 + 0.1},
      // Characters, not bytes: U+0085 is a member, U+00E9 is not.
      {"\xC2\x85\xC3\xA9", false, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::_score_cobol_plausibility(c.text, c.newline_bonus), c.expected);
  }
}

TEST(TryStrictUtf8, ForgivesOnlyACutAtTheEndOfATruncatedPrefix) {
  struct Case {
    std::string_view prefix;
    bool truncated;
    std::optional<std::string> expected;
  };
  // The result is the text before the error, so the BBB after FF is dropped too. A prefix shorter
  // than four bytes is also forgiven, as AB C3 shows with its error at 2.
  const Case cases[] = {
      {"caf\xC3\xA9", false, "caf\xC3\xA9"},
      {"AB\xC3", true, "AB"},
      {"AB\xC3", false, std::nullopt},
      {"AAAA\xFF", true, "AAAA"},  // any kind of error qualifies
      {"AAAA\xFF"
       "BBB",
       true, "AAAA"},  // start == length - 4
      {"AAAA\xFF"
       "BBBB",
       true, std::nullopt},  // start == length - 5
      {"\xFF"
       "AAAAAAA",
       true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix));
    EXPECT_EQ(detail::_try_strict_utf8(c.prefix, c.truncated), c.expected);
  }
}

TEST(DetectEncoding, ModuleConstants) {
  EXPECT_EQ(detail::COBOL_TEXT_CHARS.size(), 83u);
  std::size_t ascii_members = 0;
  for (const char32_t c : detail::COBOL_TEXT_CHARS)
    ascii_members += c <= 0x7F ? 1 : 0;
  // The one member outside ASCII is U+0085, the character that cp037 gives for 0x15.
  EXPECT_EQ(ascii_members, 82u);
  // Leaving out the at sign matters for detection: 0x40 is a space in cp037, so a lone 0x40 scores
  // there and not as ASCII.
  for (const char32_t c : {U'_', U'%', U'@', U'#'}) {
    EXPECT_EQ(detail::COBOL_TEXT_CHARS.find(c), std::u32string_view::npos);
  }
}

}  // namespace
}  // namespace ostrevan::preprocess
