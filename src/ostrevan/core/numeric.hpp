#pragma once

namespace ostrevan::core::numeric {

// Python's round(x, ndigits) for floats: the exact binary value rounded half to even at
// `ndigits` decimal places (negative ndigits round to tens, hundreds, ...). NaN, infinities
// and zeros are returned unchanged. Throws std::overflow_error("rounded value too large to
// represent") when the rounded value is too large for a double, as Python raises OverflowError.
double py_round(double x, int ndigits = 0);

}  // namespace ostrevan::core::numeric
