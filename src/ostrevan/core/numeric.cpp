#include "ostrevan/core/numeric.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ostrevan::core::numeric {

namespace {

// Beyond these, every double rounds to itself (more digits than any double has) or to a
// zero of its sign (a unit above DBL_MAX). 0.30103 bounds log10(2) from above.
constexpr int kMaxDigits = static_cast<int>((53 - (-1021)) * 0.30103);
constexpr int kMinDigits = -static_cast<int>((1024 + 1) * 0.30103);

[[noreturn]] void overflow() {
  throw std::overflow_error("rounded value too large to represent");
}

double parse(const char* first, const char* last) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc::result_out_of_range) overflow();
  if (error != std::errc() || end != last) {
    throw std::logic_error("py_round: unreadable intermediate " + std::string(first, last));
  }
  return value;
}

// ndigits >= 0: the fixed-point conversion of the standard library is exact and rounds ties
// of the exact binary value to even, which is the whole of the job.
double round_fraction(double x, int ndigits) {
  // Sign, 309 integer digits, point, kMaxDigits fraction digits.
  std::array<char, 2 + 309 + 1 + kMaxDigits + 8> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                          std::chars_format::fixed, ndigits);
  if (error != std::errc()) throw std::logic_error("py_round: formatting buffer too small");
  return parse(buffer.data(), end);
}

// ndigits < 0: round the exact integer part at 10^-ndigits, half to even; a non-zero fraction
// only breaks a tie upwards. Rounding the fraction away first would round twice.
double round_integer(double x, int ndigits) {
  const double magnitude = std::fabs(x);
  const double integral = std::trunc(magnitude);
  const bool has_fraction = integral != magnitude;

  std::array<char, 320> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), integral,
                                          std::chars_format::fixed, 0);
  if (error != std::errc()) throw std::logic_error("py_round: formatting buffer too small");
  std::string kept(digits.data(), end);
  const std::size_t drop = static_cast<std::size_t>(-ndigits);

  if (kept.size() < drop) {
    // Below half of the rounding unit: a zero of the sign of x.
    return std::copysign(0.0, x);
  }
  const std::string dropped = kept.substr(kept.size() - drop);
  kept.resize(kept.size() - drop);

  bool round_up = false;
  if (dropped[0] > '5') {
    round_up = true;
  } else if (dropped[0] == '5') {
    const bool above_half = has_fraction || dropped.find_first_not_of('0', 1) != std::string::npos;
    const bool last_odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    round_up = above_half || last_odd;
  }
  if (round_up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9')
      kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  if (kept.empty()) kept = "0";

  std::string text = (std::signbit(x) ? "-" : "") + kept + "e" + std::to_string(drop);
  return parse(text.data(), text.data() + text.size());
}

}  // namespace

double py_round(double x, int ndigits) {
  if (!std::isfinite(x) || x == 0.0) return x;
  if (ndigits > kMaxDigits) return x;
  if (ndigits < kMinDigits) return std::copysign(0.0, x);
  return ndigits >= 0 ? round_fraction(x, ndigits) : round_integer(x, ndigits);
}

}  // namespace ostrevan::core::numeric
