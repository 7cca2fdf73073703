/*
 * Holds the JSON writer and reader to the behaviour of Python's json module, down to error texts
 * and positions. For the writer, tagged fixture lines are rebuilt into values, dumped in the
 * layout each line asks for and compared with the expected text. For the reader, tables pair input
 * texts with either their compact rewriting or the exact message, line and column of the failure.
 * A last test sends written text through the reader again.
 */
#include "ostrevan/core/json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ostrevan/core/exceptions.hpp"

namespace {

namespace json = ostrevan::core::json;
using json::Value;
using ostrevan::core::exceptions::JSONDecodeError;
using ostrevan::core::exceptions::TypeError;

// ---------------------------------------------------------------------------------------------
// Writer: every case of the fixture is what Python's json.dumps wrote for the value.

std::string from_hex(const std::string& hex) {
  // Each pair of digits becomes one byte, so "c3a9" yields the two UTF-8 bytes of "é". The test on
  // i + 1 skips a lone last digit and, unlike comparing with size() - 1, cannot wrap round on an
  // empty string.
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Reads the form Python's float.hex() writes. For "-0x1.8p+1" the sign and then the "0x" are cut
// off, "1.8p+1" parses as 1.5 times 2, and the sign is put back to give -3.0. The text must not be
// empty, since front() is read without a check.
double from_python_hex(std::string text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  // std::from_chars takes hex digits without a prefix; left in place, the "0" would be read as the
  // whole number and parsing would stop at the "x".
  text.erase(0, 2);  // "0x"
  double value = 0.0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
  EXPECT_EQ(result.ec, std::errc()) << text;
  // Negating at the end keeps the sign of zero, so "-0x0.0p+0" gives -0.0, which the writer must
  // tell from 0.0.
  return negative ? -value : value;
}

// Rebuilds a value from the fixture's tagged form (see make_fixture.py).
Value rebuild(const nlohmann::json& tagged) {
  const std::string tag = tagged[0];
  if (tag == "n") return nullptr;
  if (tag == "b") return tagged[1].get<bool>();
  if (tag == "f") return from_python_hex(tagged[1]);
  if (tag == "s") return from_hex(tagged[1]);
  if (tag == "i") {
    const std::string digits = tagged[1];
    std::int64_t signed_value = 0;
    const char* end = digits.data() + digits.size();
    // Signed is tried first. 9223372036854775808, one above the signed maximum, fails here as out
    // of range and is read again as unsigned. Numbers that fit stay signed even when positive,
    // unlike those that come from loads.
    if (std::from_chars(digits.data(), end, signed_value).ec == std::errc()) return signed_value;
    std::uint64_t unsigned_value = 0;
    EXPECT_EQ(std::from_chars(digits.data(), end, unsigned_value).ec, std::errc()) << digits;
    return unsigned_value;
  }
  if (tag == "l") {
    // Starting from an explicit array keeps an empty list as "[]"; a default Value would stay null
    // if nothing were pushed.
    Value list = Value::array();
    for (const auto& item : tagged[1])
      list.push_back(rebuild(item));
    return list;
  }
  // Reached by any tag not matched above, so a new tag in the fixture needs its own branch before
  // this point. Keys are hex-coded like string values.
  Value object = Value::object();
  for (const auto& member : tagged[1])
    object[from_hex(member[0])] = rebuild(member[1]);
  return object;
}

TEST(JsonDumps, MatchesPythonOnFixture) {
  std::ifstream in(std::string(OSTREVAN_FIXTURES_DIR) + "/json/dumps_cases.jsonl");
  // A file that cannot be opened must stop the test here, because the loop below would simply read
  // no lines.
  ASSERT_TRUE(in) << "missing fixture dumps_cases.jsonl";
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    const auto test_case = nlohmann::json::parse(line);
    const Value value = rebuild(test_case["value"]);
    const std::string expected = test_case["expected"];
    std::string actual;
    // The compact flag is looked at first, so an indent given along with it has no effect. A null
    // indent means the single-line layout with a space after commas and colons.
    if (test_case["compact"].get<bool>()) {
      actual = json::dumps_compact(value);
    } else if (test_case["indent"].is_null()) {
      actual = json::dumps(value);
    } else {
      actual = json::dumps(value, test_case["indent"].get<int>());
    }
    EXPECT_EQ(actual, expected) << "fixture line " << line_number;
  }
  // Without this check an empty file would pass, having compared nothing.
  EXPECT_GT(line_number, 0) << "empty fixture";
}

TEST(JsonDumps, ReadableLayouts) {
  const Value value = json::loads(R"({"a": [1, 2.0], "b": {}, "c": "\u00e9"})");
  EXPECT_EQ(json::dumps(value), R"({"a": [1, 2.0], "b": {}, "c": "\u00e9"})");
  EXPECT_EQ(json::dumps_compact(value), R"({"a":[1,2.0],"b":{},"c":"\u00e9"})");
  // Three things hold in every layout: 2.0 keeps its fraction, "é" is written as an escape, and
  // members keep their order. With an indent, an empty object still stays on one line as "{}".
  EXPECT_EQ(json::dumps(value, 2),
            "{\n  \"a\": [\n    1,\n    2.0\n  ],\n  \"b\": {},\n  \"c\": \"\\u00e9\"\n}");
}

TEST(JsonDumps, DeepNestingNeedsNoRecursion) {
  // One call frame per level could exhaust the stack at this depth, so reading and both ways of
  // writing have to keep their own record of open arrays. Arrays this bare contain no commas, so
  // the compact and the spaced layout give the same text.
  constexpr std::size_t kDepth = 100000;
  const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
  const Value value = json::loads(text);
  EXPECT_EQ(json::dumps_compact(value), text);
  EXPECT_EQ(json::dumps(value), text);
}

TEST(JsonDumps, BinaryValueIsNotSerializable) {
  // The value type can hold raw bytes, for which JSON has no notation. The blob sits inside an
  // object, so the refusal must also work below the top level.
  const Value value = {{"blob", Value::binary({1, 2, 3})}};
  EXPECT_THROW(json::dumps(value), TypeError);
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(JsonLoads, AcceptedTexts) {
  struct Case {
    std::string text;
    std::string written;  // dumps_compact of the result
  };
  // Number cases show what is kept. "-0" is an integer and loses its sign, while "-0.0" is a float
  // and keeps it. An exponent alone makes a float, so "1E2" becomes 100.0. 2.4703282292062328e-324
  // lies just above half the smallest double and rounds up to 5e-324, whereas 1e-400 underflows to
  // zero and is accepted. A repeated key keeps its first place and takes the last value.
  const std::vector<Case> cases = {
      {" \t\r\n{\"a\": [1, -2, 3.5, true, false, null], \"b\": {}, \"c\": []} \n",
       R"({"a":[1,-2,3.5,true,false,null],"b":{},"c":[]})"},
      {R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0041")", R"("\"\\/\b\f\n\r\t\u00e9\ud83d\ude00A")"},
      {"\"raw \xC3\xA9 \xF0\x9F\x98\x80 \x7F\"", R"("raw \u00e9 \ud83d\ude00 \u007f")"},
      {R"({"a": 1, "b": 2, "a": {"x": 3}})", R"({"a":{"x":3},"b":2})"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"1E2", "100.0"},
      {"1e+2", "100.0"},
      {"2.5e-3", "0.0025"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"2.4703282292062328e-324", "5e-324"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.000000000000000000000000000001e-300", "0.0"},
      {"0e99999999999999999999", "0.0"},
      {"[1e-400, 1]", "[0.0,1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::dumps_compact(json::loads(c.text)), c.written) << c.text;
  }
}

TEST(JsonLoads, IntegersKeepTheirKind) {
  EXPECT_TRUE(json::loads("7").is_number_unsigned());
  // is_number_integer() also holds for unsigned values, so this line shows only that -7 is whole,
  // while the line above pins the unsigned kind for 7.
  EXPECT_TRUE(json::loads("-7").is_number_integer());
  EXPECT_TRUE(json::loads("7.0").is_number_float());
  EXPECT_EQ(json::loads("9223372036854775808").get<std::uint64_t>(), 9223372036854775808ULL);
}

TEST(JsonLoads, DuplicateKeysInLargeObjectKeepFirstPlaceAndLastValue) {
  std::string text = "{";
  for (int i = 0; i < 100; ++i)
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  text += R"("k5": "five", "k99": "last", "new": true})";
  const Value value = json::loads(text);
  // The 100 generated keys plus "new"; the repeated "k5" and "k99" add no members.
  ASSERT_EQ(value.size(), 101U);
  EXPECT_EQ(value["k5"], "five");
  EXPECT_EQ(value["k99"], "last");
  auto it = value.begin();
  std::advance(it, 5);
  EXPECT_EQ(it.key(), "k5");
  // From index 5 a step of 94 lands on 99, where "k99" was first seen; "new" follows as the last
  // member.
  std::advance(it, 94);
  EXPECT_EQ(it.key(), "k99");
  EXPECT_EQ((++it).key(), "new");
}

TEST(JsonLoads, RejectedTexts) {
  struct Case {
    std::string text;
    std::string message;
    int line;
    int column;
  };
  // In a message "char" counts from 0 over the whole text and "column" from 1 within the line. In
  // the first two-line case the line feed is char 5 and the stray x is char 11, giving column 6. A
  // number ends at its last valid character, so "1e+" is the number 1 with extra data at char 1. A
  // syntax error outranks an unsupported value found earlier: "[NaN, x]" reports the x. Among
  // several unsupported values the first is reported.
  const std::vector<Case> cases = {
      // Python's own errors.
      {"", "Expecting value: line 1 column 1 (char 0)", 1, 1},
      {"   ", "Expecting value: line 1 column 4 (char 3)", 1, 4},
      {"\xEF\xBB\xBF{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)",
       1, 1},
      {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)", 1, 2},
      {"[", "Expecting value: line 1 column 2 (char 1)", 1, 2},
      {"[1,]", "Expecting value: line 1 column 4 (char 3)", 1, 4},
      {R"({"a":1,})", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)",
       1, 8},
      {"{'a':1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)", 1,
       2},
      {R"({"a" 1})", "Expecting ':' delimiter: line 1 column 6 (char 5)", 1, 6},
      {R"({"a":})", "Expecting value: line 1 column 6 (char 5)", 1, 6},
      {R"({"a":1 "b":2})", "Expecting ',' delimiter: line 1 column 8 (char 7)", 1, 8},
      {"[1,2", "Expecting ',' delimiter: line 1 column 5 (char 4)", 1, 5},
      {R"("abc)", "Unterminated string starting at: line 1 column 1 (char 0)", 1, 1},
      {R"("a\)", "Unterminated string starting at: line 1 column 1 (char 0)", 1, 1},
      {"\"a\x01b\"", "Invalid control character at: line 1 column 3 (char 2)", 1, 3},
      {"\"\t\"", "Invalid control character at: line 1 column 2 (char 1)", 1, 2},
      {R"("\x")", "Invalid \\escape: line 1 column 2 (char 1)", 1, 2},
      {R"("\u12")", "Invalid \\uXXXX escape: line 1 column 3 (char 2)", 1, 3},
      {R"("\u12zz")", "Invalid \\uXXXX escape: line 1 column 3 (char 2)", 1, 3},
      {R"("\u1234)", "Invalid \\uXXXX escape: line 1 column 3 (char 2)", 1, 3},
      {R"("\ud800\u12")", "Invalid \\uXXXX escape: line 1 column 9 (char 8)", 1, 9},
      {"1 2", "Extra data: line 1 column 3 (char 2)", 1, 3},
      {"01", "Extra data: line 1 column 2 (char 1)", 1, 2},
      {"1.", "Extra data: line 1 column 2 (char 1)", 1, 2},
      {"1e+", "Extra data: line 1 column 2 (char 1)", 1, 2},
      {"-", "Expecting value: line 1 column 1 (char 0)", 1, 1},
      {"[-]", "Expecting value: line 1 column 2 (char 1)", 1, 2},
      {"tru", "Expecting value: line 1 column 1 (char 0)", 1, 1},
      {"True", "Expecting value: line 1 column 1 (char 0)", 1, 1},
      {"\x7F", "Expecting value: line 1 column 1 (char 0)", 1, 1},
      // Positions count code points; columns restart after each line feed.
      {"[\"\xC3\xA9\",\n \"\xC3\xBC\" x]", "Expecting ',' delimiter: line 2 column 6 (char 11)", 2,
       6},
      {"{\"k\xC3\xA9y\": 1,\n\t\"b\" 2}", "Expecting ':' delimiter: line 2 column 6 (char 16)", 2,
       6},
      {"[1,\n2,\r\n3 4]", "Expecting ',' delimiter: line 3 column 3 (char 10)", 3, 3},
      // Accepted by Python, refused here; reported only when the rest of the text is valid.
      {"NaN", "Out of range float values are not JSON compliant: line 1 column 1 (char 0)", 1, 1},
      {"[1, Infinity]",
       "Out of range float values are not JSON compliant: line 1 column 5 (char 4)", 1, 5},
      {"-Infinity", "Out of range float values are not JSON compliant: line 1 column 1 (char 0)", 1,
       1},
      {"[1, -1e400]", "Out of range float values are not JSON compliant: line 1 column 5 (char 4)",
       1, 5},
      {"1" + std::string(400, '0') + ".0",
       "Out of range float values are not JSON compliant: line 1 column 1 (char 0)", 1, 1},
      {"18446744073709551616", "Integer out of 64-bit range: line 1 column 1 (char 0)", 1, 1},
      {"-9223372036854775809", "Integer out of 64-bit range: line 1 column 1 (char 0)", 1, 1},
      {R"("\ud800")", "Unpaired surrogate in \\uXXXX escape: line 1 column 2 (char 1)", 1, 2},
      {R"("\udc00")", "Unpaired surrogate in \\uXXXX escape: line 1 column 2 (char 1)", 1, 2},
      {R"(["ok", "\ud800\u0041", 1e400])",
       "Unpaired surrogate in \\uXXXX escape: line 1 column 9 (char 8)", 1, 9},
      {"[NaN, x]", "Expecting value: line 1 column 7 (char 6)", 1, 7},
      {"[1e400", "Expecting ',' delimiter: line 1 column 7 (char 6)", 1, 7},
      {R"({"a": "\ud800" "b"})", "Expecting ',' delimiter: line 1 column 16 (char 15)", 1, 16},
      // Text that is not UTF-8 fails before parsing.
      {"\"ab\xFF\"", "Invalid UTF-8 data: line 1 column 4 (char 3)", 1, 4},
      {"\"\xC3\xA9\xC3\"", "Invalid UTF-8 data: line 1 column 3 (char 2)", 1, 3},
      {"\"\xED\xA0\x80\"", "Invalid UTF-8 data: line 1 column 2 (char 1)", 1, 2},
      {"1 \xC0\xAF", "Invalid UTF-8 data: line 1 column 3 (char 2)", 1, 3},
  };
  for (const auto& c : cases) {
    try {
      json::loads(c.text);
      // Records the failure and carries on, so one wrongly accepted text does not hide the cases
      // after it. An exception of another type is not caught below and ends the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const JSONDecodeError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
      EXPECT_EQ(error.line(), c.line) << c.text;
      EXPECT_EQ(error.column(), c.column) << c.text;
    }
  }
}

TEST(JsonLoads, DumpsOutputReadsBack) {
  // The two raw literals join in the middle of the "i" array. The values sit at the edges:
  // smallest subnormal, negative zero, and both ends of the 64-bit integer ranges.
  const Value value = json::loads(
      R"({"f": [0.1, 1e+16, 1000000000000000.0, 5e-324, -0.0], "i": [-9223372036854775808,)"
      R"( 18446744073709551615], "s": "\u00e9\ud83d\ude00\u007f\n", "n": null, "e": {}})");
  for (const std::string& text : {json::dumps(value), json::dumps(value, 2), json::dumps(value, 0),
                                  json::dumps_compact(value)}) {
    // Texts are compared, not values, because -0.0 equals 0.0 and 1 equals 1.0 as values, and a
    // lost sign or a float turned integer would go unnoticed.
    EXPECT_EQ(json::dumps(json::loads(text)), json::dumps(value)) << text;
  }
}

}  // namespace
