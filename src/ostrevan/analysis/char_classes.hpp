#pragma once

// Unicode character classes of the inventory analyzers.

namespace ostrevan::analysis::char_classes {

// A decimal digit or other digit character (superscripts included), as Python's str.isdigit.
bool is_digit(char32_t c);
// A letter (Lu, Ll, Lt, Lm, Lo) or a character with a numeric value, as Python's str.isalnum.
bool is_alnum(char32_t c);

}  // namespace ostrevan::analysis::char_classes
