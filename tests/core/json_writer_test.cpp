#include "ostrevan/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace json = ostrevan::core::json;
using json::Value;

// Streams `value` through the writer: containers piece by piece, each scalar through the call
// for its kind where there is one, so that the result can be held against dumps.
void stream(json::Writer& out, const Value& value) {
  if (value.is_object()) {
    out.begin_object();
    for (const auto& [key, member] : value.items()) {
      out.key(key);
      stream(out, member);
    }
    out.end();
  } else if (value.is_array()) {
    out.begin_array();
    for (const Value& item : value)
      stream(out, item);
    out.end();
  } else if (value.is_string()) {
    out.string(value.get_ref<const std::string&>());
  } else if (value.is_number_integer() && !value.is_number_unsigned()) {
    out.integer(value.get<std::int64_t>());
  } else if (value.is_null()) {
    out.null();
  } else {
    out.value(value);
  }
}

TEST(JsonWriter, WritesWhatDumpsWrites) {
  const Value nested = Value::parse(R"({"a": [1, -2, 3.5, "x\u00e9\n", null, true, [], {}],
      "b": {"c": {"d": [[{"e": []}]]}, "f": 18446744073709551615}, "g": {}, "h": []})");
  const Value cases[] = {nested,   Value::array(), Value::object(),
                         Value(7), Value("text"),  Value::parse(R"([[[]], [{}], [1, [2, [3]]]])")};
  for (const std::optional<int> indent : {std::optional<int>(), std::optional<int>(0),
                                          std::optional<int>(2), std::optional<int>(-1)}) {
    for (const Value& value : cases) {
      const std::string expected = json::dumps(value, indent);
      std::ostringstream piecewise;
      json::Writer pieces(piecewise, indent);
      stream(pieces, value);
      pieces.finish();
      EXPECT_EQ(piecewise.str(), expected) << value.dump() << " indent " << indent.value_or(-99);

      // A whole subtree handed over at some depth lines up with the rest.
      std::ostringstream wrapped;
      json::Writer outer(wrapped, indent);
      outer.begin_object();
      outer.key("inner");
      outer.begin_array();
      outer.value(value);
      outer.end();
      outer.end();
      outer.finish();
      EXPECT_EQ(wrapped.str(), json::dumps(Value{{"inner", Value::array({value})}}, indent));
    }
  }
}

TEST(JsonWriter, LargeDocumentsFlushAsTheyGo) {
  std::ostringstream text;
  json::Writer out(text, 2);
  Value whole = Value::array();
  out.begin_array();
  for (int i = 0; i < 20000; ++i) {
    out.string("item " + std::to_string(i));
    whole.push_back("item " + std::to_string(i));
  }
  EXPECT_FALSE(text.str().empty());
  // Pieces larger than what the writer holds between flushes: a long string with escapes on
  // both sides of the buffer's end, a long key and a whole tree.
  std::string long_text(300000, 'a');
  for (std::size_t at = 1000; at < long_text.size(); at += 65536)
    long_text.replace(at, 2, "\"\n");
  out.string(long_text);
  whole.push_back(long_text);
  out.begin_object();
  out.key(long_text);
  out.value(whole);
  out.end();
  whole.push_back(Value{{long_text, whole}});
  out.end();
  out.finish();
  EXPECT_EQ(text.str(), json::dumps(whole, 2));
}

// Indents wider than a line break is written with at once, and keys that need escapes, held
// against text built by hand rather than against dumps (which shares the writer's pieces).
TEST(JsonWriter, DeepIndentsAndEscapedKeysAreWrittenInFull) {
  for (const int indent : {2, 5}) {
    constexpr int kDepth = 40;
    std::ostringstream text;
    json::Writer out(text, indent);
    std::string expected;
    for (int depth = 1; depth <= kDepth; ++depth) {
      out.begin_array();
      expected += "[\n" + std::string(static_cast<std::size_t>(depth * indent), ' ');
    }
    out.string("x");
    expected += "\"x\"";
    for (int depth = kDepth - 1; depth >= 0; --depth) {
      out.end();
      expected += "\n" + std::string(static_cast<std::size_t>(depth * indent), ' ') + "]";
    }
    out.finish();
    EXPECT_EQ(text.str(), expected) << "indent " << indent;
  }

  std::ostringstream text;
  json::Writer out(text, 2);
  out.begin_object();
  out.key("plain");
  out.integer(1);
  out.key("q\"uo\\te\u00e9\n");
  out.integer(2);
  out.end();
  out.finish();
  EXPECT_EQ(text.str(), "{\n  \"plain\": 1,\n  \"q\\\"uo\\\\te\\u00e9\\n\": 2\n}");
}

TEST(JsonWriter, MisuseIsRefused) {
  std::ostringstream text;
  {
    json::Writer out(text);
    out.begin_object();
    EXPECT_THROW(out.integer(1), std::logic_error);
    out.key("a");
    EXPECT_THROW(out.key("b"), std::logic_error);
    EXPECT_THROW(out.end(), std::logic_error);
    out.null();
    EXPECT_THROW(out.finish(), std::logic_error);
    out.end();
    EXPECT_THROW(out.end(), std::logic_error);
    EXPECT_THROW(out.null(), std::logic_error);
    out.finish();
  }
  {
    json::Writer out(text);
    EXPECT_THROW(out.key("a"), std::logic_error);
    EXPECT_THROW(out.finish(), std::logic_error);
  }
}

}  // namespace
