#pragma once

#include <string>
#include <vector>

namespace ostrevan::generators::data::layout {

// The COBOL category of an elementary field, as its PICTURE and USAGE give it.
enum class FieldCategory {
  ALPHABETIC,
  ALPHANUMERIC,
  ALPHANUMERIC_EDITED,
  NUMERIC,
  NUMERIC_EDITED,
  FLOAT,
  NATIONAL,
  GROUP,
};

// The layout of one field of a record, as the test-data generator sees it.
struct FieldSpec {
  std::string name;
  std::string picture;  // as written, e.g. "S9(3)V99"; informational
  FieldCategory category = FieldCategory::ALPHANUMERIC;
  int size = 0;            // characters the field occupies
  int integer_digits = 0;  // digits before the (implied) decimal point
  int decimal_digits = 0;  // digits after it
  bool is_signed = false;
  std::vector<std::string> condition_values;  // level-88 values, in declaration order

  bool operator==(const FieldSpec&) const = default;
};

}  // namespace ostrevan::generators::data::layout
