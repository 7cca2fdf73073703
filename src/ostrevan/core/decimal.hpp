#pragma once

#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrevan::core::decimal {

// Exact decimal numbers with Python decimal semantics for the operations below. Every rounding
// operation takes its context explicitly; there is no global context. There is no exponent
// limit (no overflow or underflow), and a sum is rounded without ever building the coefficient
// of an exponent gap, so 1E+999999999 + 0.01 costs no more than 1 + 0.01.

enum class Rounding { HalfEven, Ceiling, Floor };

struct Context {
  std::int64_t prec = 28;  // significant digits, at least 1
  Rounding rounding = Rounding::HalfEven;
};

// Python's default context: 28 digits, rounding half to even.
inline constexpr Context DEFAULT_CONTEXT{};

class Decimal {
 public:
  enum class Kind { Finite, Infinity, QuietNaN, SignalingNaN };

  // Parsed exponents are held within this bound; a value beyond it lies outside every range
  // that can be computed with, so its order against such values is kept.
  static constexpr std::int64_t MAX_EXPONENT = 1'000'000'000'000'000'000;

  Decimal() = default;  // 0
  explicit Decimal(long value);
  explicit Decimal(const mpz_class& integer);
  // coefficient * 10^exponent; the coefficient's sign is ignored, `negative` gives the sign.
  Decimal(bool negative, mpz_class coefficient, std::int64_t exponent);

  static Decimal infinity(bool negative = false);
  static Decimal nan();

  // Reads a numeric string exactly, never rounding: white space at both ends and every
  // underscore are removed, then an optional sign and digits with an optional point (at least
  // one digit) and an optional exponent, or Inf / Infinity / NaN[digits] / sNaN[digits] in any
  // letter case. Only ASCII digits count. Absent when the text is not a number.
  static std::optional<Decimal> from_string(std::string_view text);

  Kind kind() const { return kind_; }
  bool is_finite() const { return kind_ == Kind::Finite; }
  bool is_infinite() const { return kind_ == Kind::Infinity; }
  bool is_nan() const { return kind_ == Kind::QuietNaN || kind_ == Kind::SignalingNaN; }
  bool is_negative() const { return negative_; }  // the sign, also of -0 and -NaN
  bool is_zero() const { return is_finite() && sgn(coefficient_) == 0; }
  const mpz_class& coefficient() const { return coefficient_; }  // not negative; NaN payload
  std::int64_t exponent() const { return exponent_; }
  // Number of coefficient digits (1 for zero).
  std::int64_t digits() const;
  // Exponent of the most significant digit: exponent() + digits() - 1.
  std::int64_t adjusted() const { return exponent_ + digits() - 1; }
  // Finite and without a fractional part.
  bool is_integral() const;

  // The sign flipped, exact (Python's copy_negate).
  Decimal negated() const;
  // Times 10^n, exact.
  Decimal scaleb(std::int64_t n) const;
  // The integer that the rounding gives (Ceiling or Floor; HalfEven rounds to nearest). Absent
  // when the value is not finite or its integer needs more than `max_digits` digits.
  std::optional<mpz_class> to_integer(Rounding rounding, std::int64_t max_digits) const;

  // Python's text form (to-scientific-string): "0E-7", "0.00", "-0.7", "1.2E+30", "NaN".
  std::string to_sci_string() const;

 private:
  Kind kind_ = Kind::Finite;
  bool negative_ = false;
  mpz_class coefficient_;
  std::int64_t exponent_ = 0;
};

// a + b and a - b rounded to the context, as Python's context.add and context.subtract.
// Infinities follow the usual rules; NaN operands or Infinity - Infinity give NaN.
Decimal add(const Decimal& a, const Decimal& b, const Context& context = DEFAULT_CONTEXT);
Decimal subtract(const Decimal& a, const Decimal& b, const Context& context = DEFAULT_CONTEXT);
// The value rounded to the context (Python's unary plus).
Decimal plus(const Decimal& a, const Context& context = DEFAULT_CONTEXT);

// Numeric order: 5 and 5.0 are equivalent, -0 equals 0; a NaN is unordered with everything.
std::partial_ordering compare(const Decimal& a, const Decimal& b);
inline std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
  return compare(a, b);
}
inline bool operator==(const Decimal& a, const Decimal& b) {
  return compare(a, b) == std::partial_ordering::equivalent;
}

// A strict weak order for sets of numbers (5 and 5.0 are one key); NaNs sort last.
struct NumericLess {
  bool operator()(const Decimal& a, const Decimal& b) const;
};

}  // namespace ostrevan::core::decimal
