/*
 * Implements base-10 arithmetic on a sign, a non-negative GMP coefficient and a power of ten. Text
 * enters through from_string, which cleans and classifies it, and parse_finite, which builds the
 * value without rounding. Sums go through add, which settles NaN and infinity, then add_finite,
 * which aligns the operands, and fix, which cuts the result to the context's precision; plus goes
 * straight to fix. Because fix and to_integer share rounds_up, both round alike. Size checks come
 * before large powers of ten are built, since the cost of ten_to grows with its argument.
 */
#include "ostrevan/core/decimal.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "ostrevan/core/text.hpp"

namespace ostrevan::core::decimal {

namespace {

// Exponents produced by arithmetic stay far inside int64; this keeps sums of them safe.
constexpr std::int64_t EXPONENT_BOUND = 4 * Decimal::MAX_EXPONENT;

// The white space that Python's str.strip() removes: ASCII and the Unicode space characters.
constexpr std::string_view STRIP_CHARS =
    " \t\n\r\v\f\x1c\x1d\x1e\x1f"
    "\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000";

std::int64_t clamp_exponent(std::int64_t exponent, std::int64_t bound) {
  return std::clamp(exponent, -bound, bound);
}

// Two int64 values overflow only when their signs agree, so the sign of b alone tells which bound
// to return. Sums that fit are still clamped to the same bound.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? EXPONENT_BOUND : -EXPONENT_BOUND;
  }
  return clamp_exponent(sum, EXPONENT_BOUND);
}

// n must not be negative: the cast to unsigned would turn it into an enormous power.
mpz_class ten_to(std::int64_t n) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return result;
}

// Counts decimal digits without converting to text. If the estimate for 999 is 4, the comparison
// with 10^3 corrects it to 3.
std::int64_t digit_count(const mpz_class& value) {
  if (sgn(value) == 0) return 1;
  auto estimate = static_cast<std::int64_t>(mpz_sizeinbase(value.get_mpz_t(), 10));
  if (estimate == 1) return 1;
  // mpz_sizeinbase may be one too large for base 10.
  return mpz_cmpabs(value.get_mpz_t(), ten_to(estimate - 1).get_mpz_t()) < 0 ? estimate - 1
                                                                             : estimate;
}

// Whether a value that was cut off (a non-zero remainder) rounds away from zero.
bool rounds_up(Rounding rounding, bool negative, const mpz_class& quotient, int remainder_vs_half,
               bool remainder_nonzero) {
  if (!remainder_nonzero) return false;
  // The quotient is a truncated magnitude, so rounding up means growing away from zero: Ceiling
  // does that only for positive values, Floor only for negative ones. On an exact half, HalfEven
  // grows odd quotients only, so 13 becomes 14 and 12 stays.
  switch (rounding) {
    case Rounding::HalfEven:
      return remainder_vs_half > 0 || (remainder_vs_half == 0 && mpz_odd_p(quotient.get_mpz_t()));
    case Rounding::Ceiling:
      return !negative;
    case Rounding::Floor:
      return negative;
  }
  return false;
}

// A finite value rounded to the context's precision (Python's _fix without exponent limits).
Decimal fix(bool negative, mpz_class coefficient, std::int64_t exponent, const Context& context) {
  const std::int64_t precision = std::max<std::int64_t>(context.prec, 1);
  const std::int64_t length = digit_count(coefficient);
  // Shorter coefficients pass unchanged, which keeps trailing zeros. With precision 3, 12345 is
  // cut by 2 digits to 123 remainder 45; twice 45 is below 100, so the result is 123 with the
  // exponent raised by 2.
  if (length > precision) {
    const std::int64_t cut = length - precision;
    const mpz_class divisor = ten_to(cut);
    mpz_class quotient;
    mpz_class remainder;
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), coefficient.get_mpz_t(),
                divisor.get_mpz_t());
    const mpz_class twice = remainder * 2;
    const int vs_half = cmp(twice, divisor);
    if (rounds_up(context.rounding, negative, quotient, vs_half, sgn(remainder) != 0)) {
      quotient += 1;
    }
    exponent = saturating_add(exponent, cut);
    // Rounding up can carry into a new digit: at precision 3, 9996 gives 999, then 1000. That can
    // only be a power of ten, so dividing by 10 loses nothing, and the result is 100 with the
    // exponent raised by 2 in total.
    if (digit_count(quotient) > precision) {
      quotient /= 10;
      exponent = saturating_add(exponent, 1);
    }
    coefficient = std::move(quotient);
  }
  return Decimal(negative, std::move(coefficient), exponent);
}

std::optional<mpz_class> read_digits(std::string_view digits) {
  mpz_class value;
  // No digits read as zero, which is what a NaN without a payload needs.
  if (digits.empty()) return value;
  if (value.set_str(std::string(digits), 10) != 0) return std::nullopt;
  return value;
}

// True for empty text; a caller that needs at least one digit has to test for that itself.
bool is_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `lower` must already be in lower case, since only `text` is folded, and only its ASCII letters.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && equals_ignoring_case(text.substr(0, lower.size()), lower);
}

// Decimal exponent digits, saturated beyond the parse bound.
std::int64_t read_exponent(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    // The test runs before the multiplication, so value is at most MAX_EXPONENT / 10 when
    // multiplied and cannot overflow int64. The characters must already have been checked as
    // digits.
    if (value > Decimal::MAX_EXPONENT / 10) return Decimal::MAX_EXPONENT + 1;
    value = value * 10 + (c - '0');
  }
  return std::min(value, Decimal::MAX_EXPONENT + 1);
}

std::optional<Decimal> parse_finite(bool negative, std::string_view body) {
  std::size_t pos = 0;
  const std::size_t int_start = pos;
  while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9')
    ++pos;
  std::string_view int_digits = body.substr(int_start, pos - int_start);
  std::string_view frac_digits;
  if (pos < body.size() && body[pos] == '.') {
    ++pos;
    const std::size_t frac_start = pos;
    while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9')
      ++pos;
    frac_digits = body.substr(frac_start, pos - frac_start);
  }
  // Either side of the point may be empty, so "5." and ".5" are numbers, but "." is not.
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
  std::int64_t exponent = 0;
  if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
      exponent_negative = body[pos] == '-';
      ++pos;
    }
    std::string_view exponent_digits = body.substr(pos);
    if (exponent_digits.empty() || !is_ascii_digits(exponent_digits)) return std::nullopt;
    exponent = read_exponent(exponent_digits);
    if (exponent_negative) exponent = -exponent;
    pos = body.size();
  }
  // Anything left over after the number, such as a second point or a letter, rejects the whole
  // text.
  if (pos != body.size()) return std::nullopt;
  std::string all_digits;
  all_digits.reserve(int_digits.size() + frac_digits.size());
  all_digits.append(int_digits).append(frac_digits);
  auto coefficient = read_digits(all_digits);
  if (!coefficient) return std::nullopt;
  // Each fraction digit lowers the exponent by one: "1.50e3" has the digits 150 and exponent 3 - 2
  // = 1. Trailing zeros stay in the coefficient, so "0.00" is a zero with exponent -2. Clamping
  // comes after this step so that the final exponent is the one bounded.
  exponent -= static_cast<std::int64_t>(frac_digits.size());
  return Decimal(negative, std::move(*coefficient),
                 clamp_exponent(exponent, Decimal::MAX_EXPONENT));
}

// Python's addition of two finite operands, rounded to the context.
Decimal add_finite(const Decimal& a, const Decimal& b, const Context& context) {
  const std::int64_t exponent = std::min(a.exponent(), b.exponent());
  // The sign of a zero made from operands of opposite sign: negative under Floor, positive
  // otherwise.
  const bool negative_zero =
      context.rounding == Rounding::Floor && a.is_negative() != b.is_negative();
  if (a.is_zero() && b.is_zero()) {
    const bool negative = negative_zero || (a.is_negative() && b.is_negative());
    return fix(negative, mpz_class(0), exponent, context);
  }
  if (a.is_zero() || b.is_zero()) {
    const Decimal& other = a.is_zero() ? b : a;
    // Pads the non-zero operand toward the smaller exponent, as 5 + 0E-2 gives 5.00, but by at
    // most prec + 1 zeros, so a zero with a very low exponent does not create a huge coefficient.
    // The target never exceeds the operand's own exponent, which keeps the argument of ten_to
    // non-negative.
    const std::int64_t target =
        std::max(exponent, saturating_add(other.exponent(), -(context.prec + 1)));
    mpz_class coefficient = other.coefficient() * ten_to(other.exponent() - target);
    return fix(other.is_negative(), std::move(coefficient), target, context);
  }
  // The operand with the larger exponent stays; a much smaller other one is replaced by a
  // single digit below the rounding position, which rounds the same way.
  const bool a_is_larger = a.exponent() >= b.exponent();
  const Decimal& larger = a_is_larger ? a : b;
  Decimal smaller = a_is_larger ? b : a;
  // For 1E+999999999 + 0.01 at precision 28 this is 999999999 + min(-1, 1 - 28 - 2) = 999999970.
  // The small operand becomes 1E+999999970, and aligning multiplies by 10^29 instead of by a power
  // of about a billion. Zeros have been handled above, so a zero is never turned into this digit.
  const std::int64_t sticky_exponent = saturating_add(
      larger.exponent(), std::min<std::int64_t>(-1, larger.digits() - context.prec - 2));
  if (smaller.adjusted() < sticky_exponent) {
    smaller = Decimal(smaller.is_negative(), mpz_class(1), sticky_exponent);
  }
  // Both operands now share the smaller exponent: 1.2 + 3.45 becomes 120 + 345 = 465 with exponent
  // -2.
  const mpz_class aligned = larger.coefficient() * ten_to(larger.exponent() - smaller.exponent());
  mpz_class left = larger.is_negative() ? mpz_class(-aligned) : aligned;
  mpz_class right =
      smaller.is_negative() ? mpz_class(-smaller.coefficient()) : smaller.coefficient();
  mpz_class sum = left + right;
  // Exact cancellation keeps the lower of the two exponents, so 1.00 + -1.0 gives 0.00.
  if (sgn(sum) == 0) return fix(negative_zero, mpz_class(0), exponent, context);
  const bool negative = sgn(sum) < 0;
  return fix(negative, abs(sum), smaller.exponent(), context);
}

}  // namespace

// The absolute value is taken in mpz_class, because negating the lowest long would overflow.
Decimal::Decimal(long value)
    : negative_(value < 0), coefficient_(abs(mpz_class(value))), exponent_(0) {}

Decimal::Decimal(const mpz_class& integer)
    : negative_(sgn(integer) < 0), coefficient_(abs(integer)), exponent_(0) {}

Decimal::Decimal(bool negative, mpz_class coefficient, std::int64_t exponent)
    : negative_(negative), coefficient_(abs(coefficient)), exponent_(exponent) {}

// The coefficient stays 0 here; is_zero() also tests the kind, so an infinity does not count as
// zero.
Decimal Decimal::infinity(bool negative) {
  Decimal result;
  result.kind_ = Kind::Infinity;
  result.negative_ = negative;
  return result;
}

Decimal Decimal::nan() {
  Decimal result;
  result.kind_ = Kind::QuietNaN;
  return result;
}

// "-1_000.50" is cleaned to "-1000.50" and gives a negative coefficient 100050 with exponent -2.
// Only one sign is removed, so "+-5" fails in parse_finite.
std::optional<Decimal> Decimal::from_string(std::string_view text) {
  std::string_view stripped = core::text::strip(text, STRIP_CHARS);
  std::string cleaned;
  cleaned.reserve(stripped.size());
  for (char c : stripped) {
    if (c != '_') cleaned.push_back(c);
  }
  std::string_view body = cleaned;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return infinity(negative);
  }
  const bool signaling = starts_with_ignoring_case(body, "snan");
  if (signaling || starts_with_ignoring_case(body, "nan")) {
    std::string_view payload = body.substr(signaling ? 4 : 3);
    // Rejects words that merely begin with the prefix, such as "nano". The payload is kept as a
    // number, so its leading zeros are lost.
    if (!is_ascii_digits(payload)) return std::nullopt;
    auto digits = read_digits(payload);
    if (!digits) return std::nullopt;
    Decimal result;
    result.kind_ = signaling ? Kind::SignalingNaN : Kind::QuietNaN;
    result.negative_ = negative;
    result.coefficient_ = std::move(*digits);
    return result;
  }
  return parse_finite(negative, body);
}

std::int64_t Decimal::digits() const {
  return digit_count(coefficient_);
}

bool Decimal::is_integral() const {
  if (!is_finite()) return false;
  if (sgn(coefficient_) == 0 || exponent_ >= 0) return true;
  const std::int64_t shift = -exponent_;
  // A non-zero coefficient with no more digits than the shift is smaller than 10^shift and cannot
  // be divisible by it. Returning here also avoids building a huge power for very small values.
  // Past it, 5.00 (500 by 100) is integral and 1.50 is not.
  if (shift >= digits()) return false;
  return mpz_divisible_p(coefficient_.get_mpz_t(), ten_to(shift).get_mpz_t()) != 0;
}

Decimal Decimal::negated() const {
  Decimal result = *this;
  result.negative_ = !negative_;
  return result;
}

// Only the exponent moves, and it saturates at EXPONENT_BOUND; infinities and NaNs come back
// unchanged.
Decimal Decimal::scaleb(std::int64_t n) const {
  Decimal result = *this;
  if (is_finite()) result.exponent_ = saturating_add(exponent_, n);
  return result;
}

std::optional<mpz_class> Decimal::to_integer(Rounding rounding, std::int64_t max_digits) const {
  if (!is_finite()) return std::nullopt;
  if (sgn(coefficient_) == 0) return mpz_class(0);
  // Must precede ten_to, or a value like 1E+999999999 would be expanded in full before being
  // refused.
  if (adjusted() >= max_digits) return std::nullopt;
  mpz_class magnitude;
  if (exponent_ >= 0) {
    magnitude = coefficient_ * ten_to(exponent_);
  } else {
    const std::int64_t shift = -exponent_;
    mpz_class remainder;
    int vs_half = -1;
    // Skips the division for tiny values: the quotient is 0 and the whole coefficient is the
    // remainder, so Ceiling still takes 0.001 to 1. An equal shift, as in 0.7, must divide because
    // the value may reach one half.
    if (shift > digits()) {
      remainder = coefficient_;  // below 0.1, so below one half
    } else {
      const mpz_class divisor = ten_to(shift);
      mpz_tdiv_qr(magnitude.get_mpz_t(), remainder.get_mpz_t(), coefficient_.get_mpz_t(),
                  divisor.get_mpz_t());
      // For -2.5 the quotient is 2 and the remainder 5; twice 5 equals the divisor 10, a tie, and
      // 2 is even, so HalfEven gives -2.
      vs_half = cmp(mpz_class(remainder * 2), divisor);
    }
    if (rounds_up(rounding, negative_, magnitude, vs_half, sgn(remainder) != 0)) magnitude += 1;
  }
  return negative_ ? mpz_class(-magnitude) : magnitude;
}

std::string Decimal::to_sci_string() const {
  std::string sign = negative_ ? "-" : "";
  if (is_nan()) {
    std::string text = sign + (kind_ == Kind::SignalingNaN ? "sNaN" : "NaN");
    if (sgn(coefficient_) != 0) text += coefficient_.get_str();
    return text;
  }
  if (is_infinite()) return sign + "Infinity";
  const std::string coefficient = coefficient_.get_str();
  const auto length = static_cast<std::int64_t>(coefficient.size());
  const std::int64_t adjusted_exponent = exponent_ + length - 1;
  // Plain notation needs an exponent of at most 0 and a leading digit no lower than the sixth
  // decimal place. A positive exponent goes to scientific form even when small, so 1E+1 is not
  // written as 10, which would suggest another digit of precision.
  if (exponent_ <= 0 && adjusted_exponent >= -6) {
    if (exponent_ == 0) return sign + coefficient;
    const std::int64_t after_point = -exponent_;
    // 123 with exponent -2 splits into "1.23"; 5 with exponent -3 has too few digits and is padded
    // to "0.005".
    if (length > after_point) {
      return sign + coefficient.substr(0, length - after_point) + "." +
             coefficient.substr(length - after_point);
    }
    return sign + "0." + std::string(after_point - length, '0') + coefficient;
  }
  std::string text = sign + coefficient.substr(0, 1);
  if (length > 1) text += "." + coefficient.substr(1);
  text += adjusted_exponent >= 0 ? "E+" : "E-";
  // The magnitude of an int64 as unsigned, so the most negative value is safe too.
  const std::uint64_t magnitude = adjusted_exponent >= 0
                                      ? static_cast<std::uint64_t>(adjusted_exponent)
                                      : 0 - static_cast<std::uint64_t>(adjusted_exponent);
  return text + std::to_string(magnitude);
}

// Special values are settled before add_finite, which reads coefficients and exponents as those of
// finite numbers. The NaN returned is a fresh one, without the operand's sign or payload.
Decimal add(const Decimal& a, const Decimal& b, const Context& context) {
  if (a.is_nan() || b.is_nan()) return Decimal::nan();
  if (a.is_infinite()) {
    if (b.is_infinite() && a.is_negative() != b.is_negative()) return Decimal::nan();
    return a;
  }
  if (b.is_infinite()) return b;
  return add_finite(a, b, context);
}

// Flipping the sign is exact, so the one rounding happens in add.
Decimal subtract(const Decimal& a, const Decimal& b, const Context& context) {
  return add(a, b.negated(), context);
}

Decimal plus(const Decimal& a, const Context& context) {
  if (!a.is_finite()) return a.is_nan() ? Decimal::nan() : a;
  // Negative zero loses its sign except under Floor, matching how add_finite signs zeros.
  const bool negative = a.is_negative() && (!a.is_zero() || context.rounding == Rounding::Floor);
  return fix(negative, a.coefficient(), a.exponent(), context);
}

std::partial_ordering compare(const Decimal& a, const Decimal& b) {
  using std::partial_ordering;
  if (a.is_nan() || b.is_nan()) return partial_ordering::unordered;
  // Sign of each side: -1, 0 or 1, with infinities as the extremes.
  auto sign_of = [](const Decimal& d) { return d.is_zero() ? 0 : (d.is_negative() ? -1 : 1); };
  const int sign_a = sign_of(a);
  const int sign_b = sign_of(b);
  if (sign_a != sign_b) return sign_a < sign_b ? partial_ordering::less : partial_ordering::greater;
  if (sign_a == 0) return partial_ordering::equivalent;
  int magnitude = 0;  // |a| against |b|
  if (a.is_infinite() || b.is_infinite()) {
    // Signs are equal here, so two infinities compare equal and a single one has the larger
    // magnitude.
    magnitude = static_cast<int>(a.is_infinite()) - static_cast<int>(b.is_infinite());
  } else if (a.adjusted() != b.adjusted()) {
    // The place of the leading digit decides without aligning: 2E+3 (adjusted 3) exceeds 999
    // (adjusted 2). This also keeps distant exponents away from ten_to below.
    magnitude = a.adjusted() < b.adjusted() ? -1 : 1;
  } else {
    // Equal adjusted exponents: the exponent gap is at most the difference in digit counts.
    const mpz_class left = a.exponent() > b.exponent()
                               ? mpz_class(a.coefficient() * ten_to(a.exponent() - b.exponent()))
                               : a.coefficient();
    const mpz_class right = b.exponent() > a.exponent()
                                ? mpz_class(b.coefficient() * ten_to(b.exponent() - a.exponent()))
                                : b.coefficient();
    magnitude = cmp(left, right);
  }
  // Among negative numbers the larger magnitude is the smaller value.
  if (sign_a < 0) magnitude = -magnitude;
  if (magnitude == 0) return partial_ordering::equivalent;
  return magnitude < 0 ? partial_ordering::less : partial_ordering::greater;
}

// compare() leaves NaN unordered, which an ordered container cannot use. Here two NaNs are
// equivalent and therefore share one key, whatever their payload or sign.
bool NumericLess::operator()(const Decimal& a, const Decimal& b) const {
  if (a.is_nan()) return false;
  if (b.is_nan()) return true;
  return compare(a, b) == std::partial_ordering::less;
}

}  // namespace ostrevan::core::decimal
