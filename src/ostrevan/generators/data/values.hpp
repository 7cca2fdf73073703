#pragma once

#include <random>
#include <string>

#include "ostrevan/generators/data/layout.hpp"
#include "ostrevan/generators/data/options.hpp"

namespace ostrevan::generators::data::values {

// Turns values into field contents. Rendering is deterministic: it never draws from the
// generator, so equal fields and values always give equal texts.
class ValueFactory {
 public:
  // Keeps a reference to `generator`, which must outlive the factory.
  ValueFactory(std::mt19937_64& generator, options::DataGeneratorOptions options);

  // `value` formatted through the field's layout, like a COBOL MOVE into the field:
  // - NUMERIC: the value read as a decimal number (empty means 0); decimal digits beyond the
  //   field's are cut off, and so are integer digits beyond its integer_digits; an unsigned field
  //   drops the sign. Written as "-" for a negative value, the integer digits zero-padded to
  //   integer_digits (at least one), then "." and exactly decimal_digits digits when there are
  //   any: PIC 9(5) holding 499 is "00499", PIC S9(3)V99 holding -0.7 is "-000.70".
  // - NUMERIC_EDITED: the same number without leading zeros, integer digits grouped by "," in
  //   threes, and a trailing "-" instead of a leading one: "1,234.50", "12.00-".
  // - FLOAT: the number's shortest exact text, e.g. "1.5E+3"; an unsigned field drops the sign.
  // - every other category: the text cut to `size` code points and padded with spaces to it
  //   (an empty value becomes `size` spaces); with no size (0 or less) the text unchanged.
  // Throws core::exceptions::ValueError when a numeric field is given a text that is not a
  // finite decimal number.
  std::string render(const layout::FieldSpec& field_layout, const std::string& value) const;

  std::mt19937_64& generator() const { return *generator_; }
  const options::DataGeneratorOptions& options() const { return options_; }

 private:
  std::mt19937_64* generator_;
  options::DataGeneratorOptions options_;
};

}  // namespace ostrevan::generators::data::values
