/*
 * Checks decode(), which turns bytes in a named encoding into UTF-8, against a fixture table and
 * hand-written cases. Under the strict policy the first fault is thrown as UnicodeDecodeError with
 * its offsets and reason; under the replace policy faults become U+FFFD. The helpers at the top
 * read the fixture into GoldenRow records, which serve both the golden test and the test that
 * decodes in pieces. Other tests cover encoding names, EBCDIC tables, long inputs and the overload
 * that takes over its input string.
 */
#include "ostrevan/core/charset.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"

namespace ostrevan::core::charset {
namespace {

// Keeps empty fields: "a,,b" gives three and a trailing separator gives an empty last one. The
// column count in load_golden depends on this, as a row may leave columns empty.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = line.find(separator, begin);
    // Without a further separator, end is npos and substr takes the rest of the line.
    fields.push_back(line.substr(begin, end == std::string::npos ? end : end - begin));
    if (end == std::string::npos) return fields;
    begin = end + 1;
  }
}

// Reads two digits per byte, so "C3A9" gives the bytes C3 and A9. An odd digit at the end is
// dropped.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Takes hex numbers separated by whitespace, so "0041 FFFD" gives two characters and an empty
// field gives an empty string.
std::u32string code_points(const std::string& hex_list) {
  std::u32string out;
  std::istringstream in(hex_list);
  std::string item;
  while (in >> item)
    out.push_back(static_cast<char32_t>(std::stoul(item, nullptr, 16)));
  return out;
}

// Renders text as hex numbers, so a failed comparison prints code points even for characters that
// cannot be displayed.
std::string show(const std::u32string& cps) {
  std::string out;
  for (const char32_t cp : cps)
    out += fmt::format(" {:04X}", static_cast<std::uint32_t>(cp));
  return out;
}

// One row of the fixture. The order of the fields matters, because load_golden fills them by
// position. A negative strict_start means that strict decoding succeeds; otherwise it is the
// offset of the first fault.
struct GoldenRow {
  int line = 0;
  std::string codec;
  std::string hex;
  std::string input;
  std::u32string replaced;
  std::size_t replacement_count = 0;
  long strict_start = -1;
  std::string strict_reason;
  std::string note;
};

std::vector<GoldenRow> load_golden() {
  std::ifstream in(std::string(OSTREVAN_FIXTURES_DIR) + "/encoding/decode_golden.tsv");
  std::vector<GoldenRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines are counted too, so the number matches the line in the fixture
    // file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    // Stops at a malformed row, since the code below reads f[0] to f[6] without further checks.
    if (f.size() != 7) throw std::runtime_error(fmt::format("bad fixture line {}", number));
    rows.push_back({number, f[0], f[1], from_hex(f[1]), code_points(f[2]), std::stoul(f[3]),
                    std::stol(f[4]), f[5], f[6]});
  }
  return rows;
}

// Python's codecs decide every expectation except the differences the fixture notes (ICU's
// cp273 table, big-endian UTF-16 without a mark, utf-8-sig offsets counting the mark).
TEST(CharsetGolden, BothPoliciesMatchTheFixture) {
  const auto rows = load_golden();
  // A fixture that cannot be opened yields no rows and no error, and the loop below would then
  // pass without checking anything.
  ASSERT_GT(rows.size(), 1500u);
  int failures = 0;
  for (const GoldenRow& row : rows) {
    SCOPED_TRACE(fmt::format("line {}: {} [{}] {}", row.line, row.codec, row.hex, row.note));
    const std::string replaced = decode(row.input, row.codec, Errors::replace);
    // Checked first and fatally, because the code points read on the next line mean something only
    // for valid UTF-8.
    ASSERT_TRUE(text::is_valid_utf8(replaced));
    const std::u32string got = text::decode_utf8(replaced);
    EXPECT_EQ(show(got), show(row.replaced));
    std::size_t count = 0;
    for (const char32_t cp : got)
      count += cp == 0xFFFD ? 1 : 0;
    EXPECT_EQ(count, row.replacement_count);

    // Input without a fault must decode to the same text under both policies.
    if (row.strict_start < 0) {
      EXPECT_EQ(decode(row.input, row.codec, Errors::strict), replaced);
    } else {
      try {
        (void)decode(row.input, row.codec, Errors::strict);
        ADD_FAILURE() << "strict decode succeeded";
      } catch (const UnicodeDecodeError& error) {
        EXPECT_EQ(static_cast<long>(error.start()), row.strict_start);
        EXPECT_EQ(error.reason(), row.strict_reason);
        // The error carries the input byte at its start offset. The cast is needed because char
        // may be signed, which would make 0xFF compare as -1.
        EXPECT_EQ(error.byte(), static_cast<unsigned char>(row.input[error.start()]));
      }
    }
    // Counts rows from the first failure on, as HasFailure() stays true for the rest of the test,
    // and gives up at the twenty-first.
    if (::testing::Test::HasFailure() && ++failures > 20) FAIL() << "too many failures";
  }
}

TEST(Charset, ErrorTextFollowsPythonsWording) {
  try {
    (void)decode(std::string_view("A\xFF"), "utf-8");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    EXPECT_STREQ(error.what(),
                 "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte");
    // The end offset is exclusive, so a fault in the one byte at position 1 ends at 2.
    EXPECT_EQ(error.end(), 2u);
    EXPECT_EQ(error.encoding(), "utf-8");
  }
  try {
    (void)decode(std::string_view("\xEF\xBB\xBF"
                                  "A\xE2\x82"),
                 "utf-8-sig");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    // The three bytes of the mark count towards the offsets: they fill 0 to 2, "A" is at 3 and the
    // cut-off sequence at 4 and 5. A fault longer than one byte is worded as a range, and byte()
    // gives its first byte.
    EXPECT_STREQ(error.what(),
                 "'utf-8-sig' codec can't decode bytes in position 4-5: unexpected end of data");
    EXPECT_EQ(error.byte(), 0xE2);
  }
}

TEST(Charset, NamesAreMatchedLikePythonsAndIcusAliases) {
  const std::string latin = "caf\xC3\xA9";
  // Case, surrounding spaces and the kind or number of separators make no difference.
  for (const char* name : {"utf-8", "UTF8", "utf_8", "U8", "utf", " UTF--8 "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode(latin, name), latin);
    // No policy is passed, so this also shows that strict is the default.
    EXPECT_THROW((void)decode(std::string_view("\xFF"), name), UnicodeDecodeError);
  }
  for (const char* name : {"ascii", "US-ASCII", "646", "us", "ANSI_X3.4-1968"}) {
    SCOPED_TRACE(name);
    try {
      (void)decode(std::string_view("A\xE9"), name);
      FAIL();
    } catch (const UnicodeDecodeError& error) {
      EXPECT_EQ(error.reason(), "ordinal not in range(128)");
      EXPECT_EQ(error.start(), 1u);
    }
  }
  EXPECT_EQ(decode(std::string_view("\xE9"), "latin-1"), "\xC3\xA9");
  EXPECT_EQ(decode(std::string_view("\xC1"), "IBM037"), "A");
  EXPECT_EQ(decode(std::string_view("\xC1"), "ebcdic-cp-us"), "A");
}

TEST(Charset, UnknownAndUnsafeNamesAreLookupErrors) {
  // Some of these begin with a name that is known by itself. "cp037,swaplfnl" adds a converter
  // option in ICU's syntax, and the name with a NUL inside would pass as utf-8 if it were read as
  // a C string.
  const std::vector<std::string> names = {"cp9999",
                                          "",
                                          "cp037,swaplfnl",
                                          "../../etc/x",
                                          "ibm-37/x",
                                          std::string(61, 'a'),
                                          std::string("utf-8\0x", 7),
                                          "utf-8-sig-x"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The replace policy covers bad bytes only, so an unknown name throws under both.
    for (const Errors errors : {Errors::strict, Errors::replace}) {
      try {
        (void)decode(std::string_view("A"), name, errors);
        FAIL();
      } catch (const LookupError& error) {
        // what() ends at a NUL in the name.
        EXPECT_EQ(std::string(error.what()), ("unknown encoding: " + name).c_str());
      }
    }
  }
}

TEST(Charset, EbcdicCodePagesFollowIcuTables) {
  struct Case {
    const char* codec;
    std::string_view bytes;
    std::string_view utf8;
  };
  // The pages differ in few but important places: 0x5F is a not sign in cp037 and a caret in
  // cp1047, and the square brackets sit at other bytes in each of cp037, cp1047 and cp500. Byte
  // 0x15 becomes U+0085, while 0x25 is the line feed.
  const Case cases[] = {
      {"cp037", "\x15\x25\x0D", "\xC2\x85\n\r"},
      {"cp037", "\xBA\xBB\x5F\x4A", "[]\xC2\xAC\xC2\xA2"},
      {"cp1047", "\x15\x25", "\xC2\x85\n"},
      {"cp1047", "\xAD\xBD\x5F", "[]^"},
      {"cp500", "\x4A\x5A", "[]"},
      {"cp273", "\x4A\xBC", "\xC3\x84\xC2\xAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    EXPECT_EQ(decode(c.bytes, c.codec), c.utf8);
  }
  // Every byte decodes to one character, so nothing is lost.
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  for (const char* codec : {"cp037", "cp1047", "cp500", "cp273"}) {
    EXPECT_EQ(text::codepoint_length(decode(all, codec)), 256u) << codec;
  }
}

// In Shift_JIS 0x81 opens a two-byte character, but 0x20 cannot complete it. Only the first byte
// is replaced and the space survives.
TEST(Charset, ReplacementIsAlwaysUFFFD) {
  // ICU's default substitute for this code page is U+001A.
  EXPECT_EQ(decode(std::string_view("\x81\x20"), "shift_jis", Errors::replace), "\xEF\xBF\xBD ");
  try {
    (void)decode(std::string_view("A\x81\x20"), "shift_jis");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    EXPECT_EQ(error.start(), 1u);
    EXPECT_EQ(error.reason(), "illegal multibyte sequence");
  }
  // A byte without a mapping in a single-byte code page gets a different reason from a broken
  // multibyte sequence.
  try {
    (void)decode(std::string_view("\xBF"), "iso-8859-8");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    EXPECT_EQ(error.reason(), "character maps to <undefined>");
  }
}

TEST(Charset, LongInputsKeepOffsetsAndSurrogatePairsAcrossChunks) {
  // 30000 emoji in UTF-16LE: pairs straddle every internal buffer boundary.
  std::string utf16 = "\xFF\xFE";
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    // These bytes are the units D83D DE00, the surrogate pair for U+1F600. The length is given
    // because the third byte is zero and would end a C string.
    utf16 += std::string_view("\x3D\xD8\x00\xDE", 4);
    expected += "\xF0\x9F\x98\x80";
  }
  EXPECT_EQ(decode(utf16, "utf-16"), expected);
  utf16 += std::string_view("\x00\xDC", 2);  // a lone low surrogate at the end
  try {
    (void)decode(utf16, "utf-16");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    // Two bytes for the mark plus four for each of the 30000 pairs: the offset counts from the
    // start of the whole input, not of a chunk.
    EXPECT_EQ(error.start(), 2u + 4u * 30000u);
    EXPECT_EQ(error.reason(), "illegal encoding");
  }
  EXPECT_EQ(decode(utf16, "utf-16", Errors::replace), expected + "\xEF\xBF\xBD");

  std::string ebcdic(200001, '\xC1');
  EXPECT_EQ(decode(ebcdic, "cp037"), std::string(200001, 'A'));

  // A lead byte with nothing after it, behind 100000 plain letters, is reported at its own offset.
  std::string utf8(100000, 'a');
  utf8 += "\xC3";
  try {
    (void)decode(utf8, "utf-8");
    FAIL();
  } catch (const UnicodeDecodeError& error) {
    EXPECT_EQ(error.start(), 100000u);
    EXPECT_EQ(error.reason(), "unexpected end of data");
  }
}

TEST(Charset, OwnedInputGivesTheSameResults) {
  // Clean and faulty inputs are mixed. Literals are split where a following "A" or "B" would
  // otherwise be read as another hex digit of the escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"utf-8", "caf\xC3\xA9"},
      {"utf-8",
       "A\xFF"
       "B"},
      {"utf-8-sig", "\xEF\xBB\xBFx"},
      {"utf-8-sig", "\xEF\xBB\xBF\xFF"},
      {"ascii", "plain"},
      {"ascii", "A\xE9"},
      {"cp037", "\xC1\xC2"},
      {"utf-16",
       "\xFF\xFE"
       "A"},
  };
  for (const auto& [codec, bytes] : cases) {
    SCOPED_TRACE(codec + ": " + bytes);
    std::string copy = bytes;
    // The moved string selects the overload that owns its input. It works on a copy because the
    // view passed to the other call still needs bytes.
    EXPECT_EQ(decode(std::move(copy), codec, Errors::replace),
              decode(std::string_view(bytes), codec, Errors::replace));
  }
}

// Outcome of a decode under one policy: the text or the first fault, and the U+FFFD count.
std::string outcome(std::string_view input, const std::string& codec, Errors errors,
                    std::size_t piece_bytes, bool owned) {
  try {
    std::size_t replaced = 0;
    // A temporary string selects the owning overload, the view the other one.
    std::string out = owned ? decode(std::string(input), codec, errors, replaced, piece_bytes)
                            : decode(input, codec, errors, replaced, piece_bytes);
    // The count handed back through the reference has to agree with one taken from the finished
    // text.
    EXPECT_EQ(replaced, count_replacement_characters(out)) << codec;
    return out + fmt::format(" [{} replaced]", replaced);
  } catch (const UnicodeDecodeError& error) {
    return fmt::format("fault at {}-{}: {}", error.start(), error.end(), error.reason());
  }
}

// The fixture's inputs for each native codec joined into one text, with and without line feeds
// between them, read in pieces of every small size on several threads: the text, the first
// fault and the count of U+FFFD are those of the reading in one piece.
TEST(Charset, PiecesGiveTheDecodeOfTheWholeAndCountTheReplacements) {
  std::map<std::string, std::vector<std::string>> inputs;
  for (const GoldenRow& row : load_golden())
    inputs[row.codec].push_back(row.input);
  for (const std::string codec : {"utf-8", "utf-8-sig", "ascii"}) {
    // Indexing the map creates an empty list for a missing codec, so without this check the loops
    // would run on no inputs.
    ASSERT_FALSE(inputs[codec].empty()) << codec;
    for (const std::string_view separator : {"\n", "", "x\n\n"}) {
      // The mark is put once before the whole joined text, not before each input.
      std::string text = codec == "utf-8-sig" ? "\xEF\xBB\xBF" : "";
      for (const std::string& input : inputs[codec])
        text += input + std::string(separator);
      const std::string valid = codec == "ascii" ? "plain\nlines\n" : "caf\xC3\xA9\n\xEF\xBF\xBD\n";
      // The second source is valid in its codec, so strict decoding has to run through all pieces
      // and join them instead of stopping at a fault. Outside ascii it also holds a U+FFFD of its
      // own.
      for (const std::string& source : {text, valid + valid + valid}) {
        for (const Errors errors : {Errors::replace, Errors::strict}) {
          // Piece size 0 gives the reference result that all the other sizes must reproduce.
          const std::string whole = outcome(source, codec, errors, 0, false);
          // At sizes 1 and 2 a plain cut would fall inside the three-byte EF BF BD, so characters
          // that cross a boundary are covered.
          for (const std::size_t piece : {1, 2, 3, 5, 8, 13, 64}) {
            EXPECT_EQ(outcome(source, codec, errors, piece, false), whole) << codec << " " << piece;
            EXPECT_EQ(outcome(source, codec, errors, piece, true), whole) << codec << " " << piece;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ostrevan::core::charset
