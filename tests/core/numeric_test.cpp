/*
 * Checks py_round against results worked out by Python's round. A table of cases runs through one
 * parameterised test that compares both value and sign, and separate tests cover the default
 * argument, values that pass through unchanged and the overflow exception.
 */
#include "ostrevan/core/numeric.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace {

using ostrevan::core::numeric::py_round;

struct RoundCase {
  double x;
  int ndigits;
  double expected;
};

// GoogleTest finds this by argument-dependent lookup and names the failing case with it, as in
// round(2.675, 2), rather than dumping the bytes of the struct.
void PrintTo(const RoundCase& c, std::ostream* os) {
  *os << fmt::format("round({}, {})", c.x, c.ndigits);
}

// Expected values are what Python 3 prints for round(x, ndigits).
class PyRoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(PyRoundTest, MatchesPython) {
  const RoundCase& c = GetParam();
  const double got = py_round(c.x, c.ndigits);
  EXPECT_EQ(got, c.expected) << "round(" << c.x << ", " << c.ndigits << ")";
  // -0.0 == 0.0 holds, so the comparison above can't tell the two apart; the sign bit is checked
  // on its own.
  EXPECT_EQ(std::signbit(got), std::signbit(c.expected))
      << "sign of round(" << c.x << ", " << c.ndigits << ")";
}

// 0.125 is exact in binary, a true tie, and goes to the even 0.12. 2.675 is stored slightly below
// its decimal form, so it is no tie and gives 2.67.
INSTANTIATE_TEST_SUITE_P(
    Cases, PyRoundTest,
    ::testing::Values(
        // Ties of the exact binary value go to even; near-ties follow the binary value.
        RoundCase{0.125, 2, 0.12}, RoundCase{0.375, 2, 0.38}, RoundCase{2.675, 2, 2.67},
        RoundCase{0.285, 2, 0.28}, RoundCase{4.35, 1, 4.3}, RoundCase{0.05, 1, 0.1},
        RoundCase{0.15, 1, 0.1}, RoundCase{0.25, 1, 0.2}, RoundCase{0.35, 1, 0.3},
        RoundCase{2.5, 0, 2.0}, RoundCase{0.5, 0, 0.0}, RoundCase{1.5, 0, 2.0},
        RoundCase{9.5, 0, 10.0}, RoundCase{10.5, 0, 10.0}, RoundCase{-2.5, 0, -2.0},
        RoundCase{0.30000000000000004, 15, 0.3}, RoundCase{1.0000000000000002, 15, 1.0},
        RoundCase{123456789.98765433, 3, 123456789.988},
        // Results that round to zero keep the sign of x.
        RoundCase{-0.5, 0, -0.0}, RoundCase{-0.001, 2, -0.0}, RoundCase{-4.0, -1, -0.0},
        // Negative ndigits: one rounding of the exact value, never integer-then-hundreds.
        RoundCase{1234.5, -2, 1200.0}, RoundCase{1250.0, -2, 1200.0}, RoundCase{1350.0, -2, 1400.0},
        RoundCase{1249.9999, -2, 1200.0}, RoundCase{1250.0000001, -2, 1300.0},
        RoundCase{5000.0, -4, 0.0}, RoundCase{5000.5, -4, 10000.0}, RoundCase{15000.0, -4, 20000.0},
        RoundCase{999.0, -4, 0.0}, RoundCase{9999.0, -1, 10000.0}, RoundCase{5e22, -23, 0.0},
        RoundCase{1e22, -22, 1e22}, RoundCase{9.999999999999999e22, -22, 1e23},
        RoundCase{1e300, -299, 1e300}, RoundCase{5e307, -308, 1e308},
        RoundCase{1.7976931348623157e308, -300, 1.79769313e308},
        // Subnormal results and the extreme ndigits limits.
        RoundCase{1e-323, 323, 1e-323}, RoundCase{5e-324, 323, 0.0},
        RoundCase{2.5e-323, 323, 2e-323}, RoundCase{123.456, 400, 123.456},
        RoundCase{123.456, -400, 0.0}, RoundCase{-123.456, -400, -0.0}, RoundCase{1.5, -308, 0.0}));

TEST(PyRound, DefaultIsZeroDigits) {
  EXPECT_EQ(py_round(2.5), 2.0);
}

TEST(PyRound, NonFiniteAndZeroUnchanged) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(py_round(inf, 2), inf);
  EXPECT_EQ(py_round(-inf, -3), -inf);
  EXPECT_TRUE(std::isnan(py_round(std::nan(""), 1)));
  // A negative zero compares equal to zero, hence the look at its sign.
  EXPECT_TRUE(std::signbit(py_round(-0.0, 3)));
}

TEST(PyRound, OverflowThrowsLikePython) {
  const double max = std::numeric_limits<double>::max();
  // The largest double is about 1.797e308: at -308 it rounds to 2e308 and at -307 to 1.8e308, both
  // beyond the range.
  for (int ndigits : {-308, -307}) {
    try {
      py_round(max, ndigits);
      FAIL() << "no overflow for ndigits " << ndigits;
    } catch (const std::overflow_error& e) {
      EXPECT_STREQ(e.what(), "rounded value too large to represent");
    }
  }
  // At zero digits the value is already an integer, so nothing is rounded up and nothing
  // overflows.
  EXPECT_EQ(py_round(-max, 0), -max);
}

}  // namespace
