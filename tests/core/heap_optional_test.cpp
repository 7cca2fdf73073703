/*
 * Checks that the heap-held optional can stand in for std::optional, with strings as the payload.
 * One test walks a single object through its empty, assigned, emplaced and reset states, another
 * settles who owns the string after a copy or a move, and the last passes values to and from
 * std::optional.
 */
#include "ostrevan/core/heap_optional.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ostrevan::core::HeapOptional;

TEST(HeapOptional, BehavesLikeAnOptional) {
  HeapOptional<std::string> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty, std::nullopt);
  EXPECT_EQ(empty.value_or("fallback"), "fallback");
  EXPECT_THROW((void)empty.value(), std::bad_optional_access);

  HeapOptional<std::string> text = std::string("PIC X");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text, "PIC X");
  EXPECT_EQ(text->size(), 5u);
  text = std::nullopt;
  EXPECT_FALSE(text);
  text.emplace(3, 'A');
  EXPECT_EQ(*text, "AAA");
  text.reset();
  EXPECT_EQ(text, std::nullopt);
}

TEST(HeapOptional, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  HeapOptional<std::string> original = std::string("ORIGINAL");
  HeapOptional<std::string> copy = original;
  *copy = "CHANGED";
  // Writing through the copy must not show here, as it would if both objects shared one heap
  // string.
  EXPECT_EQ(original, "ORIGINAL");
  EXPECT_NE(original, copy);

  copy = original;
  EXPECT_EQ(copy, original);
  const HeapOptional<std::string>& same = copy;
  copy = same;  // self-assignment keeps the value
  EXPECT_EQ(copy, "ORIGINAL");

  HeapOptional<std::string> moved = std::move(original);
  EXPECT_EQ(moved, "ORIGINAL");
  // Unlike std::optional, whose moved-from object still reports a value, the source reads as
  // empty.
  EXPECT_FALSE(original);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
}

TEST(HeapOptional, ConvertsFromAndComparesWithStdOptional) {
  const std::optional<std::string> some = "X";
  const std::optional<std::string> none;
  HeapOptional<std::string> value = some;
  EXPECT_EQ(value, some);
  EXPECT_EQ(value.to_optional(), some);
  value = none;
  EXPECT_EQ(value, none);
  EXPECT_EQ(value.to_optional(), none);
  value = std::optional<std::string>("Y");
  EXPECT_EQ(value, "Y");
}

}  // namespace
