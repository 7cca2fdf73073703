/*
 * Finds a value for one field that meets a list of constraints. solve starts with the widest
 * domain that suits the field and the kinds of constraint, narrows it in place in list order, and
 * gives up at the first step that reports it empty. The remaining domain is asked for one member,
 * which is rendered, and a numeric result is then parsed back and tested against that domain. The
 * narrowing steps see just part of all emptiness, so an absent pick is the second way to learn
 * that nothing fits. Constraints a domain cannot express are passed over as if they held.
 */
#include "ostrevan/analysis/domains.hpp"

#include <algorithm>
#include <random>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/generators/data/options.hpp"
#include "ostrevan/generators/data/values.hpp"

namespace ostrevan::analysis::domains {

namespace {

using core::decimal::Context;
using core::decimal::Rounding;
using core::exceptions::ValueError;
using generators::data::layout::FieldCategory;

// Precision of the bound arithmetic; wider fields get enough digits for their whole grid.
constexpr std::int64_t BOUND_PRECISION = 80;
// Letters in order of trial: an unconstrained text field of size 3 gets "XXX", and "YYY" once
// "XXX" is forbidden.
constexpr std::string_view FILL_LETTERS = "XYZABCDEFGH";

std::string too_many_digits() {
  return "numeric domain needs more than " + std::to_string(MAX_DOMAIN_DIGITS) + " digits";
}

// A unit count (a bound in grid steps), refused beyond MAX_DOMAIN_DIGITS digits.
mpz_class unit_count(const Decimal& value, int decimals, Rounding rounding) {
  // Shifting by the decimals turns grid steps into whole numbers: with one decimal, 1.25 becomes
  // 12.5, which is 13 units by Ceiling and 12 by Floor.
  auto units = value.scaleb(decimals).to_integer(rounding, MAX_DOMAIN_DIGITS);
  if (!units) throw ValueError(too_many_digits());
  return *units;
}

// Digits of every grid point between the domain's bounds, plus guard digits.
Context bound_context(const NumericDomain& domain) {
  // adjusted() is the exponent of the leading digit, so 999.99 counts 3 integer digits; a bound
  // below 1 gives zero or less and leaves the count at 0.
  std::int64_t integer_digits = 0;
  for (const Decimal* bound : {&domain.lo, &domain.hi}) {
    if (bound->is_finite() && !bound->is_zero()) {
      integer_digits = std::max(integer_digits, bound->adjusted() + 1);
    }
  }
  // The cap keeps the precision limited even when a domain was built with astronomical bounds. For
  // 999.99 with two decimals this is 3 + 2 + 2 = 7, and the floor of 80 applies.
  const std::int64_t grid_digits =
      std::min(integer_digits + std::max(domain.decimals, 0) + 2, MAX_DOMAIN_DIGITS + 2);
  return Context{.prec = std::max(BOUND_PRECISION, grid_digits)};
}

bool is_zero_figurative(const std::string& word) {
  return std::find(detail::ZERO_FIGURATIVES.begin(), detail::ZERO_FIGURATIVES.end(), word) !=
         detail::ZERO_FIGURATIVES.end();
}

bool is_numeric_category(FieldCategory category) {
  return category == FieldCategory::NUMERIC || category == FieldCategory::NUMERIC_EDITED ||
         category == FieldCategory::FLOAT;
}

std::string first_value_upper(const FieldConstraint& c) {
  return c.values.empty() ? std::string() : core::text::upper(c.values.front());
}

Domain initial_domain(const FieldSpec& field_layout,
                      const std::vector<FieldConstraint>& constraints) {
  // A set constraint outranks the category: even a numeric field then works on its condition
  // values, and its ordering constraints no longer narrow anything, as _apply_enum passes them
  // over.
  const bool set_constraint =
      std::any_of(constraints.begin(), constraints.end(),
                  [](const auto& c) { return c.op == "in_set" || c.op == "not_in_set"; });
  if (set_constraint) return EnumDomain{field_layout.condition_values};
  if (is_numeric_category(field_layout.category))
    return detail::_initial_numeric_domain(field_layout);
  return TextDomain{std::nullopt, {}, std::max(field_layout.size, 1)};
}

}  // namespace

std::optional<std::string> NumericDomain::pick() const {
  if (!lo.is_finite() || !hi.is_finite()) {
    throw ValueError("numeric domain bounds must be finite numbers");
  }
  if (decimals < 0) throw ValueError("numeric domain decimals must not be negative");
  if (lo > hi) return std::nullopt;
  // Rounding inwards, up at the low end and down at the high end, keeps the units within the
  // bounds. A range between two grid points turns out empty here: 1.25 to 1.25 with one decimal
  // gives 13 to 12.
  const mpz_class low = unit_count(lo, decimals, Rounding::Ceiling);
  const mpz_class high = unit_count(hi, decimals, Rounding::Floor);
  if (low > high) return std::nullopt;
  // Only exclusions between the bounds can meet a candidate; off-grid ones never do.
  std::set<mpz_class> excluded_units;
  // Skipping values outside the bounds first also spares them the digit limit of unit_count, which
  // would otherwise throw for a huge exclusion that does not matter.
  for (const Decimal& value : excluded) {
    if (value < lo || value > hi) continue;
    const Decimal scaled = value.scaleb(decimals);
    if (scaled.is_integral()) excluded_units.insert(unit_count(value, decimals, Rounding::Floor));
  }
  mpz_class middle;
  const mpz_class sum = low + high;
  // Floor division by two, also for negative sums: units 0 to 999 start at 499, units -2 to -1
  // start at -2.
  mpz_fdiv_q_2exp(middle.get_mpz_t(), sum.get_mpz_t(), 1);
  auto first_free = [&](mpz_class candidate, const mpz_class& last) -> std::optional<mpz_class> {
    while (candidate <= last && excluded_units.count(candidate) != 0)
      ++candidate;
    if (candidate <= last) return candidate;
    return std::nullopt;
  };
  // The upward scan covers middle to high and the second one low to middle - 1, so together they
  // try each unit at most once.
  auto answer = first_free(middle, high);
  if (!answer) answer = first_free(low, middle - 1);
  if (!answer) return std::nullopt;
  return Decimal(sgn(*answer) < 0, *answer, -static_cast<std::int64_t>(decimals)).to_sci_string();
}

std::optional<std::string> TextDomain::pick() const {
  if (allowed) {
    // forbidden is tested here again because a text may enter allowed after it was forbidden;
    // _apply_text does not remove it then.
    for (const std::string& text : *allowed) {  // code-point order: UTF-8 byte order
      if (forbidden.count(text) == 0) return text;
    }
    return std::nullopt;
  }
  const auto fill_length = static_cast<std::size_t>(std::max(std::min(size, 8), 1));
  for (char letter : FILL_LETTERS) {
    std::string candidate(fill_length, letter);
    if (forbidden.count(candidate) == 0) return candidate;
  }
  // Absent means that all the letter fills are forbidden, not that no other text would do.
  return std::nullopt;
}

std::optional<std::string> EnumDomain::pick() const {
  if (values.empty()) return std::nullopt;
  return values.front();
}

namespace detail {

NumericDomain _initial_numeric_domain(const FieldSpec& field_layout) {
  const std::int64_t m = field_layout.integer_digits;
  const std::int64_t d = field_layout.decimal_digits;
  // This must come before the power below, where a negative sum would wrap to a huge unsigned
  // exponent.
  if (m < 0 || d < 0) {
    throw ValueError("field " + core::text::py_repr(field_layout.name) +
                     " has a negative digit count");
  }
  if (m + d > MAX_DOMAIN_DIGITS) throw ValueError(too_many_digits());
  // 10^m - 10^-d, exact for every width.
  mpz_class capacity;
  // With 3 integer and 2 decimal digits this is 10^5 - 1 = 99999, scaled to 999.99; a signed field
  // then starts at -999.99 and an unsigned one at 0.
  mpz_ui_pow_ui(capacity.get_mpz_t(), 10, static_cast<unsigned long>(m + d));
  capacity -= 1;
  Decimal hi(false, capacity, -d);
  Decimal lo = field_layout.is_signed ? hi.negated() : Decimal();
  return NumericDomain{std::move(lo), std::move(hi), field_layout.decimal_digits};
}

Decimal _epsilon(int decimals) {
  if (decimals > 0) return Decimal(false, mpz_class(1), -static_cast<std::int64_t>(decimals));
  return Decimal(1L);
}

bool _apply(Domain& domain, const FieldConstraint& c) {
  if (auto* enumeration = std::get_if<EnumDomain>(&domain)) return _apply_enum(*enumeration, c);
  if (auto* numeric = std::get_if<NumericDomain>(&domain)) return _apply_numeric(*numeric, c);
  return _apply_text(std::get<TextDomain>(domain), c);
}

// Compares without regard to case but keeps the declared spelling and order of the values. An
// operator outside the four leaves the list alone, yet the result is still false if the list was
// empty from the start.
bool _apply_enum(EnumDomain& domain, const FieldConstraint& c) {
  const bool keep_matching = c.op == "in_set" || c.op == "eq";
  if (keep_matching || c.op == "not_in_set" || c.op == "ne") {
    std::set<std::string> operands;
    for (const std::string& value : c.values)
      operands.insert(core::text::upper(value));
    std::vector<std::string> kept;
    for (const std::string& value : domain.values) {
      if ((operands.count(core::text::upper(value)) != 0) == keep_matching) kept.push_back(value);
    }
    domain.values = std::move(kept);
  }
  return !domain.values.empty();
}

bool _apply_numeric(NumericDomain& domain, const FieldConstraint& c) {
  if (c.op == "figurative") {
    // Only the zero words mean something for a number; they are replayed as a comparison with 0,
    // so the recursion goes one level deep.
    if (!is_zero_figurative(first_value_upper(c))) return true;
    const FieldConstraint as_comparison{c.field, c.negated ? "ne" : "eq", {"0"}, c.origin};
    return _apply_numeric(domain, as_comparison);
  }
  const std::string& op = c.op;
  if (op != "eq" && op != "ne" && op != "gt" && op != "ge" && op != "lt" && op != "le") {
    return true;
  }
  if (c.values.empty()) return true;
  const std::optional<Decimal> operand = Decimal::from_string(c.values.front());
  // An operand that is no finite number cannot narrow the range and counts as satisfied.
  if (!operand || !operand->is_finite()) return true;
  const Decimal& v = *operand;
  if (op == "eq") {
    // Exclusions are checked before they are cleared, so "ne 5" followed by "eq 5" fails here. In
    // the opposite order the "ne" branch finds the single value excluded.
    if (v < domain.lo || v > domain.hi || domain.excluded.count(v) != 0) return false;
    domain.lo = v;
    domain.hi = v;
    domain.excluded.clear();
    return true;
  }
  if (op == "ne") {
    domain.excluded.insert(v);
    // Only a range of one value is recognised as emptied. A range 0 to 1 with both values excluded
    // still returns true, and pick finds nothing in it.
    return domain.lo < domain.hi || domain.excluded.count(domain.lo) == 0;
  }
  if (op == "gt") {
    // A strict bound becomes an inclusive one a grid step further: above 5 with two decimals
    // starts at 5.01. A bound moves only inwards, so a looser constraint changes nothing.
    Decimal bound = core::decimal::add(v, _epsilon(domain.decimals), bound_context(domain));
    if (bound > domain.lo) domain.lo = std::move(bound);
  } else if (op == "ge") {
    if (v > domain.lo) domain.lo = v;
  } else if (op == "lt") {
    Decimal bound = core::decimal::subtract(v, _epsilon(domain.decimals), bound_context(domain));
    if (bound < domain.hi) domain.hi = std::move(bound);
  } else if (v < domain.hi) {  // "le"
    domain.hi = v;
  }
  return domain.lo <= domain.hi;
}

// A figurative constraint yields exactly one text, even for a word the table lacks; other
// operators yield their values without duplicates.
std::set<std::string> _text_values(const FieldConstraint& c) {
  if (c.op != "figurative") return {c.values.begin(), c.values.end()};
  const std::string word = first_value_upper(c);
  for (const auto& [name, text] : FIGURATIVE_VALUES) {
    if (name == word) return {std::string(text)};
  }
  return {std::string()};
}

bool _apply_text(TextDomain& domain, const FieldConstraint& c) {
  const bool figurative = c.op == "figurative";
  if (c.op == "eq" || c.op == "in_set" || (figurative && !c.negated)) {
    std::set<std::string> values = _text_values(c);
    // The first positive constraint sets the list of allowed texts and later ones intersect with
    // it, which works since both sets are sorted alike.
    if (domain.allowed) {
      std::set<std::string> both;
      std::set_intersection(domain.allowed->begin(), domain.allowed->end(), values.begin(),
                            values.end(), std::inserter(both, both.end()));
      values = std::move(both);
    }
    domain.allowed = std::move(values);
    return !domain.allowed->empty();
  }
  if (c.op == "ne" || c.op == "not_in_set" || figurative) {
    // The texts are remembered even without an allowed list, because pick needs them for its
    // letter fills.
    domain.forbidden.merge(_text_values(c));
    if (!domain.allowed) return true;
    for (const std::string& text : domain.forbidden)
      domain.allowed->erase(text);
    return !domain.allowed->empty();
  }
  return true;
}

bool _rendered_numeric_ok(const std::string& rendered, const NumericDomain& domain) {
  const std::optional<Decimal> value = Decimal::from_string(rendered);
  if (!value) return true;
  if (value->is_nan()) return false;
  if (domain.excluded.count(*value) != 0) return false;
  return domain.lo <= *value && *value <= domain.hi;
}

}  // namespace detail

SolveResult solve(const FieldSpec& field_layout, const std::vector<FieldConstraint>& constraints) {
  return solve(field_layout, constraints, [](const FieldSpec& field, const std::string& value) {
    std::mt19937_64 generator{0};
    const generators::data::values::ValueFactory factory(
        generator, generators::data::options::DataGeneratorOptions());
    return factory.render(field, value);
  });
}

SolveResult solve(const FieldSpec& field_layout, const std::vector<FieldConstraint>& constraints,
                  const ValueRenderer& render) {
  OSTREVAN_PROFILE_FUNCTION();
  Domain domain = initial_domain(field_layout, constraints);
  for (const FieldConstraint& c : constraints) {
    // The first constraint that empties the domain is the one named, though an earlier one may
    // have narrowed it to the conflict.
    if (!detail::_apply(domain, c)) {
      return Unsatisfiable("empty domain after applying " + c.op + " from " + c.origin);
    }
  }
  const std::optional<std::string> picked =
      std::visit([](const auto& narrowed) { return narrowed.pick(); }, domain);
  if (!picked) return Unsatisfiable("no witness available in domain");
  std::string rendered = render(field_layout, *picked);
  // Rendering may change a number, so it is tested once more; texts and condition values are
  // accepted as rendered.
  if (const auto* numeric = std::get_if<NumericDomain>(&domain)) {
    if (!detail::_rendered_numeric_ok(rendered, *numeric)) {
      return Unsatisfiable("rendered witness " + core::text::py_repr(rendered) +
                           " violates the constraint set");
    }
  }
  return Witness(std::move(rendered));
}

}  // namespace ostrevan::analysis::domains
