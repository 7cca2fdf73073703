#include "ostrevan/core/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace text = ostrevan::core::text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected values in these tables are what Python 3 gives for the same input.

TEST(Upper, MatchesPythonStrUpper) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (const Case& c : {
           Case{"abc-xyz 09", "ABC-XYZ 09"},
           Case{"stra\u00dfe", "STRASSE"},          // one letter becomes two
           Case{"\ufb01x", "FIX"},                  // ligature expands
           Case{"\u0149", "\u02bcN"},               // expands to a modifier and a letter
           Case{"\u01c6", "\u01c4"},                // dz digraph
           Case{"\u0131 i", "I I"},                 // no Turkish rules in the root locale
           Case{"\u0390", "\u0399\u0308\u0301"},    // decomposes
           Case{"\u00b5 \u00ff", "\u039c \u0178"},  // Latin-1 letters leaving Latin-1
           Case{"move \u00e9l\u00e8ve", "MOVE \u00c9L\u00c8VE"},
           Case{std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
       }) {
    EXPECT_EQ(text::upper(c.in), c.out) << c.in;
  }
}

TEST(Upper, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(text::upper("ab\xff"
                        "c\xe2\x82"),
            "AB\ufffdC\ufffd");
  EXPECT_EQ(text::upper("\xed\xa0\x80x"), "\ufffd\ufffd\ufffdX");
}

TEST(AsciiUpper, LeavesNonAsciiBytesAlone) {
  EXPECT_EQ(text::ascii_upper("az AZ {`} stra\u00dfe \xff"), "AZ AZ {`} STRA\u00dfE \xff");
}

TEST(AsciiUpper, ContainsTheUpperCasedWordAnywhere) {
  EXPECT_TRUE(text::contains_ascii_upper("    replace ==A== BY ==B==.", "REPLACE"));
  EXPECT_TRUE(text::contains_ascii_upper("EXEC SQL InClUdE SQLCA", "INCLUDE"));
  EXPECT_TRUE(text::contains_ascii_upper("xREPLACE", "REPLACE"));
  EXPECT_TRUE(text::contains_ascii_upper("any", ""));
  EXPECT_FALSE(text::contains_ascii_upper("REPLAC", "REPLACE"));
  EXPECT_FALSE(text::contains_ascii_upper("RREPLACR EPLACE", "REPLACE"));
  EXPECT_FALSE(text::contains_ascii_upper("", "REPLACE"));
}

// The search skips ahead by the last byte of each window: a word whose letters repeat, one
// found only at either end of a long text, and one whose bytes differ only in case.
TEST(AsciiUpper, ContainsFindsTheWordWhereverTheSkipsLand) {
  const std::string filler(5000, 'x');
  const struct {
    std::string text;
    std::string_view word;
    bool found;
  } cases[] = {
      {"COPCOPY", "COPY", true},
      {"cocopy.", "COPY", true},
      {"EEEEE", "EE", true},
      {"ab", "B", true},
      {"INCLUDE" + filler, "INCLUDE", true},
      {filler + "include", "INCLUDE", true},
      {filler + "INCLUD", "INCLUDE", false},
      {filler + "C" + filler + "OPY", "COPY", false},
      {"c0py", "COPY", false},
      {"\xc3\xa9"
       "COPY\xc3\xa9",
       "COPY", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::contains_ascii_upper(c.text, c.word), c.found) << c.text.substr(0, 20);
}

// Places are looked at sixteen at a time: the word at every place of texts around that width,
// in either case, and with an end byte that differs from the word's in the case bit alone
// (the same letter, or a different byte when it is no letter).
TEST(AsciiUpper, ContainsFindsTheWordAtEveryPlace) {
  for (const std::string_view word : {"COPY", "REPLACE", "X", "1-A", "A-1"}) {
    for (std::size_t length = word.size(); length <= 40; ++length) {
      for (std::size_t at = 0; at + word.size() <= length; ++at) {
        const auto with = [&](std::string placed) {
          std::string text(length, '.');
          return text.replace(at, placed.size(), placed);
        };
        std::string lower(word);
        for (char& c : lower)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::size_t end : {std::size_t{0}, word.size() - 1}) {
          std::string flipped(word);
          flipped[end] = static_cast<char>(flipped[end] ^ 0x20);
          const bool letter = std::isalpha(static_cast<unsigned char>(word[end])) != 0;
          EXPECT_EQ(text::contains_ascii_upper(with(flipped), word), letter)
              << word << " " << length << " " << at << " " << end;
        }
        EXPECT_TRUE(text::contains_ascii_upper(with(std::string(word)), word)) << word << at;
        EXPECT_TRUE(text::contains_ascii_upper(with(lower), word)) << word << at;
        EXPECT_FALSE(text::contains_ascii_upper(with(std::string(word.substr(1))), word));
      }
    }
  }
}

// Sixteen bytes are counted at a time: every mix of the byte and others over texts around that
// width, bytes with the high bit set among them.
TEST(CountByte, CountsEveryOccurrenceWhateverTheWidth) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t step = 1; step <= 5; ++step) {
      std::string text(length, '\xC2');
      std::size_t expected = 0;
      for (std::size_t at = step - 1; at < length; at += step, ++expected)
        text[at] = '\n';
      EXPECT_EQ(text::count_byte(text, '\n'), expected) << length << " " << step;
      EXPECT_EQ(text::count_byte(text, '\xC2'), length - expected) << length << " " << step;
    }
  }
}

TEST(Splitlines, EveryPythonBoundary) {
  const std::string_view all = "a\nb\r\nc\rd\ve\ff\x1cg\x1dh\x1ei\xc2\x85j\u2028k\u2029l";
  EXPECT_THAT(text::splitlines(all),
              ElementsAre("a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"));
  EXPECT_THAT(text::splitlines(all, true),
              ElementsAre("a\n", "b\r\n", "c\r", "d\v", "e\f", "f\x1c", "g\x1d", "h\x1e",
                          "i\xc2\x85", "j\u2028", "k\u2029", "l"));
}

TEST(Splitlines, EndsAndEmptyLines) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view in;
    Lines plain;
    Lines kept;
  };
  for (const Case& c : {
           Case{"", {}, {}},
           Case{"x\n", {"x"}, {"x\n"}},
           Case{"x\n\n", {"x", ""}, {"x\n", "\n"}},
           Case{"\n", {""}, {"\n"}},
           Case{"a\r\r\nb", {"a", "", "b"}, {"a\r", "\r\n", "b"}},
           Case{"no end", {"no end"}, {"no end"}},
           Case{"x\x1f y", {"x\x1f y"}, {"x\x1f y"}},  // \x1f is no boundary
           // Bytes that only look like the start of U+0085 or U+2028 are no boundary.
           Case{"a\xc2"
                "b\xe2\x80"
                "c\xe2\x80\xa7",
                {"a\xc2"
                 "b\xe2\x80"
                 "c\xe2\x80\xa7"},
                {"a\xc2"
                 "b\xe2\x80"
                 "c\xe2\x80\xa7"}},
           Case{"x\xc2", {"x\xc2"}, {"x\xc2"}},
       }) {
    EXPECT_EQ(text::splitlines(c.in), c.plain) << text::py_repr(c.in);
    EXPECT_EQ(text::splitlines(c.in, true), c.kept) << text::py_repr(c.in);
  }
}

TEST(Utf8, ValidityAndLength) {
  struct Case {
    std::string_view in;
    bool valid;
    std::size_t length;  // each ill-formed piece counts once, as its U+FFFD would
  };
  for (const Case& c : {
           Case{"", true, 0}, Case{"h\u00e9llo", true, 5}, Case{"\u20ac\U0001F600", true, 2},
           Case{"\U0010FFFF", true, 1},
           Case{"ab\xff"
                "c\xe2\x82",
                false, 5},
           Case{"\xf0\x9f\x98", false, 1},      // truncated four-byte sequence
           Case{"\xed\xa0\x80", false, 3},      // surrogate
           Case{"\xc0\xaf", false, 2},          // overlong
           Case{"\xe0\x80\xaf", false, 3},      // overlong
           Case{"\xf4\x90\x80\x80", false, 4},  // past U+10FFFF
           Case{"\x80\x80", false, 2},          // stray continuation bytes
       }) {
    EXPECT_EQ(text::is_valid_utf8(c.in), c.valid) << text::py_repr(c.in);
    EXPECT_EQ(text::codepoint_length(c.in), c.length) << text::py_repr(c.in);
    EXPECT_EQ(text::decode_utf8(c.in).size(), c.length) << text::py_repr(c.in);
  }
}

TEST(Utf8, DecodeEncodeRoundTrip) {
  const std::string_view s = "a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(text::decode_utf8(s), U"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(text::encode_utf8(text::decode_utf8(s)), s);
  EXPECT_EQ(text::decode_utf8("a\xff"), U"a\ufffd");
  EXPECT_EQ(text::encode_utf8(std::u32string{0xD800, 0x110000, 'x'}), "\ufffd\ufffdx");
}

TEST(CodepointSlice, PythonSliceRules) {
  const std::string_view s = "h\u00e9llo w\u00f6rld";
  struct Case {
    std::ptrdiff_t start;
    std::optional<std::ptrdiff_t> stop;
    std::string_view out;
  };
  for (const Case& c : {
           Case{0, std::nullopt, s},
           Case{1, 4, "\u00e9ll"},
           Case{-3, std::nullopt, "rld"},
           Case{-100, 2, "h\u00e9"},
           Case{3, 100, "lo w\u00f6rld"},
           Case{5, 2, ""},
           Case{-2, -1, "l"},
           Case{11, std::nullopt, ""},
           Case{PTRDIFF_MIN, PTRDIFF_MAX, s},
       }) {
    EXPECT_EQ(text::codepoint_slice(s, c.start, c.stop), c.out) << c.start;
  }
  // An ill-formed byte is one position, and the slice stays inside the input.
  EXPECT_EQ(text::codepoint_slice("a\xff\u00e9", 1, 2), "\xff");
  EXPECT_EQ(text::codepoint_slice("", -1, 5), "");
}

TEST(Strip, CharacterSets) {
  struct Case {
    std::string_view in;
    std::string_view chars;
    std::string_view both;
    std::string_view left;
    std::string_view right;
  };
  for (const Case& c : {
           Case{"  \x1c\x1f"
                "ab c\t\n",
                text::kAsciiWhitespace, "ab c", "ab c\t\n",
                "  \x1c\x1f"
                "ab c"},
           Case{"xxhixyx", "xy", "hi", "hixyx", "xxhi"},
           Case{"   ", text::kAsciiWhitespace, "", "", ""},
           Case{"abc", "", "abc", "abc", "abc"},
           // A non-ASCII set strips whole code points, never parts of one.
           Case{"\u00e9\u00e9a\u00e9\u00e9", "\u00e9", "a", "a\u00e9\u00e9", "\u00e9\u00e9a"},
           Case{"\u00e9a\u00e8", "\xc3", "\u00e9a\u00e8", "\u00e9a\u00e8", "\u00e9a\u00e8"},
           Case{"\u00e0a\u00e0", "\u00e0\u00e9", "a", "a\u00e0", "\u00e0a"},
           // An ASCII set stops at any byte beyond ASCII, ill-formed ones included.
           Case{" \xff"
                "a\xc3 ",
                " ",
                "\xff"
                "a\xc3",
                "\xff"
                "a\xc3 ",
                " \xff"
                "a\xc3"},
           // Default whitespace is ASCII only: U+00A0 stays.
           Case{"\u00a0a\u00a0", text::kAsciiWhitespace, "\u00a0a\u00a0", "\u00a0a\u00a0",
                "\u00a0a\u00a0"},
       }) {
    EXPECT_EQ(text::strip(c.in, c.chars), c.both) << text::py_repr(c.in);
    EXPECT_EQ(text::lstrip(c.in, c.chars), c.left) << text::py_repr(c.in);
    EXPECT_EQ(text::rstrip(c.in, c.chars), c.right) << text::py_repr(c.in);
  }
  EXPECT_EQ(text::strip(" \tx \n"), "x");
  // Ill-formed bytes in the set match nothing, not even U+FFFD.
  EXPECT_EQ(text::rstrip("\u00e9\xa9", "\xa9"), "\u00e9\xa9");
  EXPECT_EQ(text::strip("\ufffdx\ufffd", "\xff"), "\ufffdx\ufffd");
}

TEST(PyRepr, MatchesPythonRepr) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (const Case& c : {
           Case{"", "''"},
           Case{"abc", "'abc'"},
           Case{"it's", "\"it's\""},
           Case{"say \"hi\"", "'say \"hi\"'"},
           Case{"both ' and \"", "'both \\' and \"'"},
           Case{"back\\slash", "'back\\\\slash'"},
           Case{"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
           Case{std::string_view("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
           Case{"\u0080\u009f\u00a0\u00ad", "'\\x80\\x9f\\xa0\\xad'"},
           Case{"stra\u00dfe \u00e9", "'stra\u00dfe \u00e9'"},
           Case{"\u2028\u200b\ue000\U0001F600\U000E0001",
                "'\\u2028\\u200b\\ue000\U0001F600\\U000e0001'"},
           Case{"\u3000 x", "'\\u3000 x'"},
           Case{"\ufffd", "'\ufffd'"},
           Case{"\U0010FFFF", "'\\U0010ffff'"},
           Case{"\u0378", "'\\u0378'"},  // unassigned
           // Not a Python str: ill-formed bytes are shown one by one.
           Case{"a\xff\xe2\x82", "'a\\xff\\xe2\\x82'"},
       }) {
    EXPECT_EQ(text::py_repr(c.in), c.out) << c.out;
  }
}

TEST(PyRepr, OptionalAndStringOverloads) {
  EXPECT_EQ(text::py_repr(std::optional<std::string>()), "None");
  EXPECT_EQ(text::py_repr(std::optional<std::string>("MOVE")), "'MOVE'");
  EXPECT_EQ(text::py_repr(std::string("x")), "'x'");
  EXPECT_EQ(text::py_repr("x"), "'x'");
}

}  // namespace
