#include "ostrevan/preprocess/reference_format.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace {

namespace detail = ostrevan::preprocess::detail;

// Lines end at LF, CR LF, a lone CR and U+0085, as the lexer ends them; a text of LF-ended lines
// is counted by its LFs alone, so both readings are held to the same answers.
TEST(CountLines, EveryLineEndAndALastLineWithout) {
  const struct {
    std::string_view text;
    std::size_t lines;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"a\n", 1},
      {"\n", 1},
      {"a\n\n", 2},
      {"a\nb", 2},
      {"a\r\nb\r\n", 2},
      {"a\rb", 2},
      {"a\n\r", 2},
      {"a\xC2\x85"
       "b",
       2},
      {"\xC2\xA0x\n", 1},
      {"x\xC2", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::count_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
