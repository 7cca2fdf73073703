#pragma once

// The one-character values of the COBOL figurative constants that the inventory analyzers
// follow through MOVE statements.

#include <optional>
#include <string_view>

namespace ostrevan::analysis::figurative_constants {

// The value (UTF-8) of ZERO, ZEROS, ZEROES ("0"), SPACE, SPACES (" "), LOW-VALUE, LOW-VALUES
// (U+0000) and HIGH-VALUE, HIGH-VALUES (U+00FF); `word` is compared upper-cased. Absent for any
// other word.
std::optional<std::string_view> value_of(std::string_view word);

}  // namespace ostrevan::analysis::figurative_constants
