/*
 * Both tests look up a code point's Unicode properties in ICU and keep no state.
 */
#include "ostrevan/analysis/char_classes.hpp"

#include <unicode/uchar.h>

namespace ostrevan::analysis::char_classes {

bool is_digit(char32_t c) {
  const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool is_alnum(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // The numeric type is tested first because fractions such as U+00BD have a numeric value but
  // belong to no letter category.
  if (u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
  switch (u_charType(cp)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

}  // namespace ostrevan::analysis::char_classes
