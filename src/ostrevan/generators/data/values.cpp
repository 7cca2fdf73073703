/*
 * Renders a value as the text a COBOL field would hold, choosing the path by the field's category.
 * Numbers are parsed to an exact decimal, cut to the field's digits as one big integer in units of
 * the last decimal place, and only then split into integer part, point and sign. Other categories
 * are cut or padded by code points. The random generator is stored but not used here.
 */
#include "ostrevan/generators/data/values.hpp"

#include <algorithm>
#include <cstdint>

#include "ostrevan/core/decimal.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::generators::data::values {

namespace {

using core::decimal::Decimal;
using layout::FieldCategory;
using layout::FieldSpec;

Decimal read_number(const FieldSpec& field_layout, const std::string& value) {
  if (value.empty()) return Decimal();
  auto number = Decimal::from_string(value);
  // Infinities and NaN parse as decimals but have no digits to lay out, so they are refused like
  // unreadable text.
  if (!number || !number->is_finite()) {
    throw core::exceptions::ValueError("cannot put " + core::text::py_repr(value) +
                                       " into numeric field " +
                                       core::text::py_repr(field_layout.name));
  }
  return *number;
}

// `n` must not be negative: the cast would turn it into a huge exponent.
mpz_class power_of_ten(std::int64_t n) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return result;
}

// The magnitude in units of the last decimal place, cut to the field's digits on both sides.
// Never builds more digits than the value's coefficient or the field holds.
mpz_class field_units(const Decimal& number, std::int64_t integer_digits,
                      std::int64_t decimal_digits) {
  const std::int64_t width = integer_digits + decimal_digits;
  const std::int64_t shift = number.exponent() + decimal_digits;  // units = coefficient * 10^shift
  // With shift >= width all the digits the field can hold are zeros, as for 1E+6 in PIC 9(3).
  // Returning here avoids building a huge power for a large exponent.
  if (number.is_zero() || shift >= width) return 0;
  // Cuts the high digits before scaling up: 1234E+2 in PIC 9(4) keeps 34 and gives 3400.
  if (shift >= 0) return (number.coefficient() % power_of_ten(width - shift)) * power_of_ten(shift);
  // The whole value lies below the last decimal place.
  if (-shift >= number.digits()) return 0;
  // Division truncates, so nothing is rounded: 12345.678 in PIC 9(3)V99 has shift -1, giving
  // 1234567, and the remainder 34567 stands for 345.67.
  const mpz_class units = number.coefficient() / power_of_ten(-shift);
  return units % power_of_ten(width);
}

std::string group_in_threes(const std::string& digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one before
    // the 2 and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string render_numeric(const FieldSpec& field_layout, const std::string& value, bool edited) {
  const Decimal number = read_number(field_layout, value);
  // Negative digit counts are taken as 0.
  const std::int64_t integer_digits = std::max(field_layout.integer_digits, 0);
  const std::int64_t decimal_digits = std::max(field_layout.decimal_digits, 0);
  const mpz_class units = field_units(number, integer_digits, decimal_digits);
  // The sign is decided after cutting, so -0.001 in PIC S9V99 is "0.00" and not "-0.00".
  const bool negative = field_layout.is_signed && number.is_negative() && sgn(units) != 0;
  std::string digits = units.get_str();
  const auto min_length = static_cast<std::size_t>(
      decimal_digits + (edited ? 1 : std::max<std::int64_t>(integer_digits, 1)));
  // Zeros ensure at least one integer digit, which also keeps the substr positions below from
  // going under zero: 0.5 with two decimals has units 50, padded to "050" when edited, and becomes
  // "0.50".
  if (digits.size() < min_length) digits.insert(0, min_length - digits.size(), '0');
  std::string integer_part = digits.substr(0, digits.size() - decimal_digits);
  std::string text = edited ? group_in_threes(integer_part) : integer_part;
  if (decimal_digits > 0) text += "." + digits.substr(digits.size() - decimal_digits);
  if (!negative) return text;
  return edited ? text + "-" : "-" + text;
}

std::string render_float(const FieldSpec& field_layout, const std::string& value) {
  // The digit counts and size of the field are not applied to floats.
  const Decimal number = read_number(field_layout, value);
  const bool drop_sign = !field_layout.is_signed && number.is_negative();
  return (drop_sign ? number.negated() : number).to_sci_string();
}

std::string render_text(const FieldSpec& field_layout, const std::string& value) {
  if (field_layout.size <= 0) return value;
  std::string text(core::text::codepoint_slice(value, 0, field_layout.size));
  const std::size_t length = core::text::codepoint_length(text);
  // The size counts code points, so the result can take more bytes than `size`.
  if (length < static_cast<std::size_t>(field_layout.size))
    text.append(field_layout.size - length, ' ');
  return text;
}

}  // namespace

ValueFactory::ValueFactory(std::mt19937_64& generator, options::DataGeneratorOptions options)
    : generator_(&generator), options_(options) {}

std::string ValueFactory::render(const FieldSpec& field_layout, const std::string& value) const {
  switch (field_layout.category) {
    case FieldCategory::NUMERIC:
      return render_numeric(field_layout, value, false);
    case FieldCategory::NUMERIC_EDITED:
      return render_numeric(field_layout, value, true);
    case FieldCategory::FLOAT:
      return render_float(field_layout, value);
    default:
      return render_text(field_layout, value);
  }
}

}  // namespace ostrevan::generators::data::values
