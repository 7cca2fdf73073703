/*
 * Checks the Decimal type: reading and writing text, comparison, rounded addition and subtraction,
 * and conversion to integers. Most tests are tables that read their operands through dec() and
 * compare the resulting text, because comparing values would hide a difference such as 5 against
 * 5.00. Exponents near 999999999 recur throughout: writing such numbers out would take about a
 * billion digits, so the operations have to work from the exponent.
 */
#include "ostrevan/core/decimal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ostrevan::core::decimal::add;
using ostrevan::core::decimal::compare;
using ostrevan::core::decimal::Context;
using ostrevan::core::decimal::Decimal;
using ostrevan::core::decimal::NumericLess;
using ostrevan::core::decimal::plus;
using ostrevan::core::decimal::Rounding;
using ostrevan::core::decimal::subtract;

// Text that cannot be read marks the test as failed but still returns a value, so the remaining
// rows of a table are checked too.
Decimal dec(const std::string& text) {
  auto value = Decimal::from_string(text);
  if (!value) ADD_FAILURE() << "not a number: " << text;
  return value.value_or(Decimal());
}

TEST(DecimalTest, TextRoundTripsKeepTheExponent) {
  // Exponent form appears when the exponent is above zero or the leading digit lies beyond the
  // sixth decimal place: 0.000001 stays plain, while 1E-7 does not. Trailing zeros, the sign of
  // zero and the digits after NaN are part of the value and must survive.
  const char* cases[] = {"0",
                         "0.00",
                         "499.99",
                         "-0.7",
                         "0E-7",
                         "1.2E-7",
                         "0.000001",
                         "1E-7",
                         "1E+2",
                         "0E+2",
                         "-0",
                         "123456789012345678",
                         "1.000000000000000000000000000E+30",
                         "Infinity",
                         "-Infinity",
                         "NaN",
                         "-NaN",
                         "sNaN",
                         "NaN12",
                         "1.23E+999999999"};
  for (const char* text : cases) {
    EXPECT_EQ(dec(text).to_sci_string(), text) << text;
  }
}

TEST(DecimalTest, ReadingNormalisesTheTextForm) {
  // Surrounding whitespace, including Unicode spaces, underscores and leading zeros disappear, but
  // trailing zeros stay: 00.0100 becomes 0.0100. An exponent too large to hold is set to a limit
  // instead of making the text invalid.
  struct Case {
    const char* input;
    const char* text;
  } cases[] = {
      {"  12.50\n", "12.50"},
      {"1_000", "1000"},
      {"+5", "5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1e3", "1E+3"},
      {"1E-3", "0.001"},
      {"-1.5e-9", "-1.5E-9"},
      {"inf", "Infinity"},
      {"-INF", "-Infinity"},
      {"nan", "NaN"},
      {"SNAN7", "sNaN7"},
      {"0012", "12"},
      {"\u00a07\u3000", "7"},
      {"00.0100", "0.0100"},
      {"1E+9999999999999999999999", "1E+1000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dec(c.input).to_sci_string(), c.text) << c.input;
  }
}

TEST(DecimalTest, NonNumbersAreRefused) {
  // Whitespace is accepted around a number but not inside it, and digits must be ASCII: the bytes
  // D9 A3 are the Arabic-Indic digit three. Grouping commas, a trailing minus and incomplete
  // exponents are refused as well.
  const char* cases[] = {"",      " ",     ".",     "abc",      "1,234.50", "12.00-", "$5",
                         "1e",    "1e+",   "e5",    "--1",      "+-1",      "1.2.3",  "NaNx",
                         "nan-1", "Infin", "1 000", "\xd9\xa3", "0x10",     "1e5.5"};
  for (const char* text : cases) {
    EXPECT_FALSE(Decimal::from_string(text).has_value()) << text;
  }
}

TEST(DecimalTest, ComparisonIsNumeric) {
  EXPECT_EQ(dec("5"), dec("5.000"));
  EXPECT_EQ(dec("0"), dec("-0.00"));
  EXPECT_LT(dec("-1"), dec("0"));
  EXPECT_LT(dec("0.0999"), dec("0.1"));
  // The right side has 501 digits, yet the left is larger by its exponent alone.
  EXPECT_GT(dec("1E+999999999"), dec("9" + std::string(500, '9')));
  EXPECT_LT(dec("-1E+999999999"), dec("-9.99"));
  EXPECT_LT(dec("1E-999999999"), dec("1E-999999998"));
  EXPECT_GT(dec("Infinity"), dec("1E+999999999"));
  EXPECT_LT(dec("-Infinity"), dec("-1E+999999999"));
  EXPECT_EQ(compare(dec("NaN"), dec("NaN")), std::partial_ordering::unordered);
  // NaN is not even equal to itself, and every ordering test with it is false.
  EXPECT_FALSE(dec("NaN") == dec("NaN"));
  EXPECT_FALSE(dec("NaN") < dec("1"));
  EXPECT_FALSE(dec("sNaN") > dec("1"));

  // A set needs a strict weak order, which the plain operators do not give once NaN is present.
  // NumericLess gives NaN a place of its own, so the entries left are -2, 5 and NaN, with 5.0 a
  // duplicate of 5.
  std::set<Decimal, NumericLess> set{dec("5"), dec("5.0"), dec("NaN"), dec("-2")};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.count(dec("5.00")), 1u);
}

TEST(DecimalTest, AdditionRoundsLikePython) {
  const Context p28{};
  const Context p80{.prec = 80};
  // The first two rows show the effect of precision: the exact difference has 29 digits, so 28
  // digits round it back up to the starting number while 80 keep it. An operand too small to show
  // can still steer directed rounding: 1 less 1E-999999999 is 1.000... by default but 0.999...
  // under Floor. Halves go to the even digit, so 2.5 gives 2 and 3.5 gives 4. An exact zero from 5
  // - 5 is negative under Floor.
  struct Case {
    const char* a;
    const char* b;
    bool subtract;
    Context context;
    const char* result;
  } cases[] = {
      {"1000000000000000000000000000", "0.01", true, p28, "1000000000000000000000000000"},
      {"1000000000000000000000000000", "0.01", true, p80, "999999999999999999999999999.99"},
      {"1", "0.01", false, p28, "1.01"},
      {"1E+5", "0", false, p28, "100000"},
      {"0", "1E-50", false, p28, "1E-50"},
      {"0E-999999999", "1", false, p28, "1.000000000000000000000000000"},
      {"5", "5.00", true, p28, "0.00"},
      {"-0", "-0", false, p28, "-0"},
      {"-0", "0", false, p28, "0"},
      {"1E+999999999", "0.01", false, p28, "1.000000000000000000000000000E+999999999"},
      {"1E+999999999", "0.01", true, p28, "1.000000000000000000000000000E+999999999"},
      {"1E+999999999", "0.01", false, p80,
       "1.0000000000000000000000000000000000000000000000000000000000000000000000000000000E+"
       "999999999"},
      {"1", "1E-999999999", true, p28, "1.000000000000000000000000000"},
      {"1", "1E-999999999", true, Context{.prec = 28, .rounding = Rounding::Floor},
       "0.9999999999999999999999999999"},
      {"0.5", "1E-999999999", false, Context{.prec = 1}, "0.5"},
      {"2.5", "0", false, Context{.prec = 1}, "2"},
      {"3.5", "0", false, Context{.prec = 1}, "4"},
      {"9.99", "0", false, Context{.prec = 2}, "10"},
      {"-1.01", "0", false, Context{.prec = 2, .rounding = Rounding::Floor}, "-1.1"},
      {"1.01", "0", false, Context{.prec = 2, .rounding = Rounding::Ceiling}, "1.1"},
      {"5", "5", true, Context{.rounding = Rounding::Floor}, "-0"},
      {"Infinity", "1", false, p28, "Infinity"},
      {"Infinity", "Infinity", true, p28, "NaN"},
      {"NaN", "1", false, p28, "NaN"},
  };
  for (const auto& c : cases) {
    const Decimal result =
        c.subtract ? subtract(dec(c.a), dec(c.b), c.context) : add(dec(c.a), dec(c.b), c.context);
    EXPECT_EQ(result.to_sci_string(), c.result) << c.a << (c.subtract ? " - " : " + ") << c.b;
  }
  // Thirty nines do not fit into the default 28 digits, so they round up to the next power of ten.
  EXPECT_EQ(plus(dec(std::string(30, '9'))).to_sci_string(), "1.000000000000000000000000000E+30");
  // Under the default rounding, plus() drops the sign of a negative zero just as adding 0 does.
  EXPECT_EQ(plus(dec("-0")).to_sci_string(), "0");
}

TEST(DecimalTest, IntegersAndScaling) {
  // Ceiling and Floor go by the sign of the number, not by its size: -124.4 gives -124 and -125.
  // Even the tiniest fraction counts, so 1E-999999999 rounds up to 1. The integer type has no
  // negative zero, so -0.00 gives 0.
  struct Case {
    const char* value;
    Rounding rounding;
    const char* integer;
  } cases[] = {
      {"124.4", Rounding::Ceiling, "125"},      {"124.4", Rounding::Floor, "124"},
      {"-124.4", Rounding::Ceiling, "-124"},    {"-124.4", Rounding::Floor, "-125"},
      {"2.5", Rounding::HalfEven, "2"},         {"3.5", Rounding::HalfEven, "4"},
      {"1E-999999999", Rounding::Ceiling, "1"}, {"1E-999999999", Rounding::Floor, "0"},
      {"-1E-999999999", Rounding::Floor, "-1"}, {"-1E-999999999", Rounding::Ceiling, "0"},
      {"12E+3", Rounding::Floor, "12000"},      {"-0.00", Rounding::Floor, "0"},
  };
  for (const auto& c : cases) {
    auto integer = dec(c.value).to_integer(c.rounding, 1000);
    ASSERT_TRUE(integer.has_value()) << c.value;
    EXPECT_EQ(integer->get_str(), c.integer) << c.value;
  }
  // The second argument is a limit on the size of the result. A number beyond it, like an
  // infinity, gives no value instead of a huge integer.
  EXPECT_FALSE(dec("1E+999999999").to_integer(Rounding::Floor, 1'000'000).has_value());
  EXPECT_FALSE(dec("Infinity").to_integer(Rounding::Floor, 1'000'000).has_value());

  // Zeros after the point do not count as a fraction.
  EXPECT_TRUE(dec("4.0").is_integral());
  EXPECT_TRUE(dec("1E+999999999").is_integral());
  EXPECT_FALSE(dec("4.5").is_integral());
  EXPECT_FALSE(dec("1E-999999999").is_integral());
  // Scaling moves the exponent and leaves the digits alone: 1244E-3 becomes 1244E-1.
  EXPECT_EQ(dec("1.244").scaleb(2).to_sci_string(), "124.4");
  EXPECT_EQ(Decimal(false, 1, 0).scaleb(-2).to_sci_string(), "0.01");
  EXPECT_EQ(Decimal(mpz_class(-5)).to_sci_string(), "-5");
  EXPECT_EQ(dec("-9").negated().to_sci_string(), "9");
}

}  // namespace
