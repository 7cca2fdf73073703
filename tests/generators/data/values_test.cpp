/*
 * Checks how ValueFactory turns a raw value string into the text of a COBOL field. The two
 * builders make a FieldSpec by hand, and render() passes it with the value through a factory on a
 * freshly seeded generator, so the cases share no state. Expected strings cover padding, cutting,
 * signs, edited and float fields and text counted in code points. Further tests cover the
 * exception for input that is no number and the rule that rendering leaves the random sequence
 * alone.
 */
#include "ostrevan/generators/data/values.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrevan/core/exceptions.hpp"

namespace {

using ostrevan::generators::data::layout::FieldCategory;
using ostrevan::generators::data::layout::FieldSpec;
using ostrevan::generators::data::options::DataGeneratorOptions;
using ostrevan::generators::data::values::ValueFactory;

// The size is the digit count alone: numeric(3, 2, true) gives 5, with no room counted for the
// sign or the decimal point, although "-000.70" is seven characters long.
FieldSpec numeric(int integer_digits, int decimal_digits, bool is_signed,
                  FieldCategory category = FieldCategory::NUMERIC) {
  FieldSpec field_layout;
  field_layout.name = "WS-AMOUNT";
  field_layout.category = category;
  field_layout.integer_digits = integer_digits;
  field_layout.decimal_digits = decimal_digits;
  field_layout.is_signed = is_signed;
  field_layout.size = integer_digits + decimal_digits;
  return field_layout;
}

FieldSpec text(int size, FieldCategory category = FieldCategory::ALPHANUMERIC) {
  FieldSpec field_layout;
  field_layout.name = "WS-NAME";
  field_layout.category = category;
  field_layout.size = size;
  return field_layout;
}

// The factory is given the generator as an lvalue, so it needs a named local. The seed has no
// effect on the result, because rendering draws no numbers.
std::string render(const FieldSpec& field_layout, const std::string& value) {
  std::mt19937_64 generator{0};
  return ValueFactory(generator, DataGeneratorOptions()).render(field_layout, value);
}

// Numbers are lined up on the decimal point: -0.7 with 3 and 2 digits becomes -000.70. Digits that
// do not fit are cut, not rounded, and zero loses its minus sign. 1E+999999999 gives 000 because
// its last three integer digits are zeros.
TEST(ValueFactoryTest, RendersThroughTheLayout) {
  const std::string nines(31, '9');
  struct Case {
    FieldSpec field_layout;
    std::string value;
    std::string rendered;
  } cases[] = {
      {numeric(3, 0, false), "499", "499"},
      {numeric(5, 0, false), "499", "00499"},
      {numeric(3, 2, true), "0.00", "000.00"},
      {numeric(3, 2, true), "-0.7", "-000.70"},
      {numeric(3, 2, false), "-0.7", "000.70"},      // unsigned: the sign is dropped
      {numeric(3, 2, true), "12345.678", "345.67"},  // cut on both sides, like a MOVE
      {numeric(0, 2, false), "0.99", "0.99"},
      {numeric(3, 0, false), "", "000"},
      {numeric(3, 0, false), " 7 ", "007"},
      {numeric(3, 0, true), "-0", "000"},
      {numeric(3, 0, false), "1E+999999999", "000"},
      {numeric(3, 0, false), "5E-999999999", "000"},
      {numeric(18, 0, false), "123456789012345678", "123456789012345678"},
      {numeric(31, 0, false), nines, nines},
      {numeric(7, 2, true, FieldCategory::NUMERIC_EDITED), "1234.5", "1,234.50"},
      {numeric(7, 2, true, FieldCategory::NUMERIC_EDITED), "-12", "12.00-"},
      {numeric(7, 0, false, FieldCategory::NUMERIC_EDITED), "0", "0"},
      {numeric(7, 0, false, FieldCategory::NUMERIC_EDITED), "1234567", "1,234,567"},
      {numeric(5, 0, true, FieldCategory::FLOAT), "1500", "1500"},
      {numeric(5, 0, true, FieldCategory::FLOAT), "-1.5E+3", "-1.5E+3"},
      {text(5), "XXXXX", "XXXXX"},
      {text(5), "AB", "AB   "},
      {text(5), "", "     "},
      {text(3), "ABCDEF", "ABC"},
      {text(3), "\u00e9t\u00e9s", "\u00e9t\u00e9"},  // code points, not bytes
      {text(0), "ABC", "ABC"},
      {text(2, FieldCategory::NATIONAL), "\u00c5", "\u00c5 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.field_layout, c.value), c.rendered) << c.value;
  }
}

// Even "1,234" is refused: a grouping comma may appear in edited output but not in the input.
TEST(ValueFactoryTest, NumericFieldRefusesNonNumbers) {
  for (const char* value : {"abc", "NaN", "Infinity", "1,234"}) {
    EXPECT_THROW(render(numeric(3, 0, false), value), ostrevan::core::exceptions::ValueError)
        << value;
  }
}

TEST(ValueFactoryTest, RenderingDrawsNothingFromTheGenerator) {
  std::mt19937_64 generator{0};
  std::mt19937_64 untouched{0};
  ValueFactory factory(generator, DataGeneratorOptions());
  EXPECT_EQ(factory.render(numeric(3, 0, false), "42"), "042");
  // Both generators start from seed 0, so their next numbers are equal only if render() drew none.
  EXPECT_EQ(generator(), untouched());
}

}  // namespace
