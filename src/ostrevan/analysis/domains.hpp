#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrevan/analysis/constraints.hpp"
#include "ostrevan/core/decimal.hpp"
#include "ostrevan/generators/data/layout.hpp"

namespace ostrevan::analysis::domains {

using constraints::FieldConstraint;
using core::decimal::Decimal;
using generators::data::layout::FieldSpec;

// A solved value, already rendered through the field's PICTURE.
class Witness {
 public:
  explicit Witness(std::string value) : value_(std::move(value)) {}
  const std::string& value() const { return value_; }
  bool operator==(const Witness&) const = default;

 private:
  std::string value_;
};

// Why no value can satisfy the constraint set as modelled.
class Unsatisfiable {
 public:
  explicit Unsatisfiable(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  bool operator==(const Unsatisfiable&) const = default;

 private:
  std::string reason_;
};

using SolveResult = std::variant<Witness, Unsatisfiable>;

// Unit counts (values in grid steps) of more digits than this are refused: a domain that needs
// them is built directly with astronomical bounds, never from a field layout.
inline constexpr std::int64_t MAX_DOMAIN_DIGITS = 1'000'000;

// The values lo..hi (inclusive) on the grid of 10^-decimals, without the excluded ones.
struct NumericDomain {
  Decimal lo;
  Decimal hi;
  int decimals = 0;
  std::set<Decimal, core::decimal::NumericLess> excluded{};  // 5 and 5.0 are one exclusion

  // The grid point nearest the middle, scanning up past exclusions and wrapping to the low end;
  // absent when none is left. Throws core::exceptions::ValueError when a bound is not finite,
  // decimals is negative, or a unit count would need more than MAX_DOMAIN_DIGITS digits.
  std::optional<std::string> pick() const;
  bool operator==(const NumericDomain&) const = default;
};

// Any text (allowed absent) or only the allowed ones, never a forbidden one.
struct TextDomain {
  std::optional<std::set<std::string>> allowed;
  std::set<std::string> forbidden;
  int size = 1;  // bounds the letter fill (1 to 8 letters)

  std::optional<std::string> pick() const;
  bool operator==(const TextDomain&) const = default;
};

// The remaining level-88 values, in declaration order.
struct EnumDomain {
  std::vector<std::string> values;

  std::optional<std::string> pick() const;
  bool operator==(const EnumDomain&) const = default;
};

using Domain = std::variant<NumericDomain, TextDomain, EnumDomain>;

// Renders a picked value through the field's PICTURE.
using ValueRenderer = std::function<std::string(const FieldSpec&, const std::string&)>;

// A witness value for the field that satisfies every constraint, or the reason why there is
// none. Renders through the test-data generator's ValueFactory (seeded with 0 on every call).
// Raises nothing of its own; errors of the renderer pass through.
SolveResult solve(const FieldSpec& field_layout, const std::vector<FieldConstraint>& constraints);
// The same with another renderer in place of the ValueFactory.
SolveResult solve(const FieldSpec& field_layout, const std::vector<FieldConstraint>& constraints,
                  const ValueRenderer& render);

namespace detail {

// Figurative constants by upper-case word, and the texts they stand for.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> FIGURATIVE_VALUES{{
    {"SPACE", ""},
    {"SPACES", ""},
    {"ZERO", "0"},
    {"ZEROS", "0"},
    {"ZEROES", "0"},
    {"LOW-VALUE", ""},
    {"LOW-VALUES", ""},
    {"HIGH-VALUE", ""},
    {"HIGH-VALUES", ""},
    {"QUOTE", "\""},
    {"QUOTES", "\""},
    {"NULL", ""},
    {"NULLS", ""},
}};
inline constexpr std::array<std::string_view, 3> ZERO_FIGURATIVES{"ZERO", "ZEROS", "ZEROES"};

// The whole range of a numeric field. Throws core::exceptions::ValueError when the field has
// more than MAX_DOMAIN_DIGITS digits.
NumericDomain _initial_numeric_domain(const FieldSpec& field_layout);
Decimal _epsilon(int decimals);  // one grid step
// Narrow the domain by one constraint; false when that emptied it.
bool _apply(Domain& domain, const FieldConstraint& c);
bool _apply_enum(EnumDomain& domain, const FieldConstraint& c);
bool _apply_numeric(NumericDomain& domain, const FieldConstraint& c);
bool _apply_text(TextDomain& domain, const FieldConstraint& c);
std::set<std::string> _text_values(const FieldConstraint& c);
// Whether a rendered numeric value still lies in the domain; a text that is no decimal number
// passes unchecked, a NaN never does.
bool _rendered_numeric_ok(const std::string& rendered, const NumericDomain& domain);

}  // namespace detail

}  // namespace ostrevan::analysis::domains

template <>
struct std::hash<ostrevan::analysis::domains::Witness> {
  std::size_t operator()(const ostrevan::analysis::domains::Witness& w) const noexcept {
    return std::hash<std::string>{}(w.value());
  }
};

template <>
struct std::hash<ostrevan::analysis::domains::Unsatisfiable> {
  std::size_t operator()(const ostrevan::analysis::domains::Unsatisfiable& u) const noexcept {
    return std::hash<std::string>{}(u.reason());
  }
};
