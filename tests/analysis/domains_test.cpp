/*
 * Pins the value that the solver chooses for a COBOL field under a list of constraints. solve()
 * starts from what the field can hold, narrows that domain constraint by constraint, picks a value
 * and renders it, or else gives a reason for failing. The first tests drive pick() and the initial
 * domain directly; the later ones go through solve() and compare the text made by outcome(), in
 * which a leading "!" marks a failure. Expected values are exact strings, because scale, zero
 * padding and trailing blanks belong to the result.
 */
#include "ostrevan/analysis/domains.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "ostrevan/core/exceptions.hpp"

namespace {

namespace domains = ostrevan::analysis::domains;
using domains::Decimal;
using domains::EnumDomain;
using domains::FieldConstraint;
using domains::FieldSpec;
using domains::NumericDomain;
using domains::SolveResult;
using domains::TextDomain;
using domains::Unsatisfiable;
using domains::Witness;
using ostrevan::generators::data::layout::FieldCategory;

// A malformed number fails the test but yields a default Decimal, so the rest of the table still
// runs.
Decimal dec(const std::string& text) {
  auto value = Decimal::from_string(text);
  if (!value) ADD_FAILURE() << "not a number: " << text;
  return value.value_or(Decimal());
}

std::set<Decimal, ostrevan::core::decimal::NumericLess> decimals(
    const std::vector<std::string>& texts) {
  std::set<Decimal, ostrevan::core::decimal::NumericLess> set;
  for (const auto& text : texts)
    set.insert(dec(text));
  return set;
}

// The size counts digits only, so neither the sign nor the decimal point adds to it: 3 and 2
// digits give 5.
FieldSpec numeric_field(int integer_digits, int decimal_digits = 0, bool is_signed = false) {
  FieldSpec field_layout;
  field_layout.name = "WS-AMOUNT";
  field_layout.category = FieldCategory::NUMERIC;
  field_layout.integer_digits = integer_digits;
  field_layout.decimal_digits = decimal_digits;
  field_layout.is_signed = is_signed;
  field_layout.size = integer_digits + decimal_digits;
  return field_layout;
}

// Condition values, when given, are the only values that set constraints can choose from.
FieldSpec text_field(int size, std::vector<std::string> condition_values = {}) {
  FieldSpec field_layout;
  field_layout.name = "WS-CODE";
  field_layout.category = FieldCategory::ALPHANUMERIC;
  field_layout.size = size;
  field_layout.condition_values = std::move(condition_values);
  return field_layout;
}

// The source text is the same for every constraint, and emptied_by() repeats it, so the two have
// to change together.
FieldConstraint constraint(std::string op, std::vector<std::string> values = {},
                           bool negated = false) {
  FieldConstraint c{"WS-FIELD", std::move(op), std::move(values), "PROG.cbl:42"};
  c.negated = negated;
  return c;
}

// The text of a result: the witness value, or "!" and the reason.
std::string outcome(const SolveResult& result) {
  if (const auto* witness = std::get_if<Witness>(&result)) return witness->value();
  return "!" + std::get<Unsatisfiable>(result).reason();
}

// The reason names the constraint at which the domain became empty, which makes the order of
// constraints visible in the expected text.
std::string emptied_by(const std::string& op) {
  return "!empty domain after applying " + op + " from PROG.cbl:42";
}

// Unlike an emptied domain, this one survived all constraints but pick() found no value in it that
// the field can show.
const std::string NO_WITNESS = "!no witness available in domain";

TEST(NumericDomainTest, PickTable) {
  // The pick is the middle of the grid of allowed decimals, rounded down: 0 to 999.99 is 0 to
  // 99999 hundredths, whose middle 49999.5 gives 499.99. Bounds off the grid move inwards, so
  // 1.244 to 1.25 leaves only 1.25. If the middle is excluded, the search goes upwards and then
  // starts again from the low end: with 4 to 9 excluded from 0 to 9 it gives 0, not 3.
  struct Case {
    std::string lo;
    std::string hi;
    int decimals;
    std::vector<std::string> excluded;
    std::optional<std::string> picked;
  } cases[] = {
      {"0", "9", 0, {}, "4"},
      {"0", "9", 0, {"4"}, "5"},
      {"0", "9", 0, {"4", "5", "6", "7", "8", "9"}, "0"},
      {"0", "9", 0, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, std::nullopt},
      {"-999.99", "999.99", 2, {}, "0.00"},
      {"0", "999.99", 2, {}, "499.99"},
      {"-9", "0", 0, {}, "-5"},  // the middle is floored
      {"-9", "0", 0, {"-5", "-4", "-3", "-2", "-1", "0"}, "-9"},
      {"5", "4", 0, {}, std::nullopt},
      {"1.234", "1.234", 2, {}, std::nullopt},
      {"0", "9", 0, {"4.5"}, "4"},  // off the grid: ignored
      {"0", "9", 0, {"4.0"}, "5"},
      {"0", "9", 0, {"-4", "40", "1E+999999999", "1E-999999999"}, "4"},
      {"123456789012345678", "123456789012345678", 0, {}, "123456789012345678"},
      {"0", "0", 7, {}, "0E-7"},
      {"1.244", "1.25", 2, {}, "1.25"},
      {"-0.7", "-0.7", 1, {}, "-0.7"},
      {"1E-999999999", "9", 0, {}, "5"},
      {"0", "1E-999999999", 0, {}, "0"},
      {"0", std::string(30, '9'), 0, {}, "4" + std::string(29, '9')},
  };
  for (const auto& c : cases) {
    const NumericDomain domain{dec(c.lo), dec(c.hi), c.decimals, decimals(c.excluded)};
    EXPECT_EQ(domain.pick(), c.picked) << c.lo << ".." << c.hi << " d=" << c.decimals;
    // Picking must not use up or change the domain.
    EXPECT_EQ(domain.pick(), c.picked) << "a second pick differs";
  }
}

TEST(NumericDomainTest, RefusesDomainsItCannotCompute) {
  using ostrevan::core::exceptions::ValueError;
  const NumericDomain huge{dec("1E+999999999"), dec("1E+999999999"), 0};
  // The inner handler checks the message and throws again, so that EXPECT_THROW can still check
  // the type. Written out at scale 0, this bound would need about a billion digits.
  EXPECT_THROW(
      {
        try {
          (void)huge.pick();
        } catch (const ValueError& error) {
          EXPECT_STREQ(error.what(), "numeric domain needs more than 1000000 digits");
          throw;
        }
      },
      ValueError);
  // One decimal place more than the limit of 1000000.
  EXPECT_THROW((void)NumericDomain({dec("0"), dec("1"), 1'000'001}).pick(), ValueError);
  EXPECT_THROW((void)NumericDomain({Decimal::infinity(true), dec("1"), 0}).pick(), ValueError);
  EXPECT_THROW((void)NumericDomain({dec("0"), dec("1"), -1}).pick(), ValueError);
  // Far-away bounds on the other side of the interval cost nothing.
  EXPECT_EQ(NumericDomain({dec("1E+999999999"), dec("0"), 0}).pick(), std::nullopt);
}

TEST(TextAndEnumDomainTest, PickTable) {
  using Set = std::set<std::string>;
  const Set all_fills{"X", "Y", "Z", "A", "B", "C", "D", "E", "F", "G", "H"};
  struct Case {
    // Holds the allowed values, the excluded values and the size. An absent allowed set means any
    // text, while an empty one means none. With an allowed set the smallest value left is picked;
    // without one a letter is repeated to the size, held between 1 and 8, so 20 gives eight X and
    // -5 gives one.
    TextDomain domain;
    std::optional<std::string> picked;
  } cases[] = {
      {{Set{"b", "A", "a"}, {"A"}, 1}, "a"},
      {{Set{"\u00e9", "z"}, {}, 1}, "z"},  // code-point order
      {{Set{}, {}, 1}, std::nullopt},
      {{Set{"A"}, {"A"}, 1}, std::nullopt},
      {{std::nullopt, {}, 3}, "XXX"},
      {{std::nullopt, {}, 20}, "XXXXXXXX"},
      {{std::nullopt, {}, 0}, "X"},
      {{std::nullopt, {}, -5}, "X"},
      {{std::nullopt, {"XXX", "YYY"}, 3}, "ZZZ"},
      {{std::nullopt, all_fills, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.domain.pick(), c.picked) << c.picked.value_or("(absent)");
  }
  // An enumeration gives its first value as listed, not its smallest.
  EXPECT_EQ((EnumDomain{{"B", "A"}}.pick()), "B");
  EXPECT_EQ((EnumDomain{{}}.pick()), std::nullopt);
}

TEST(NumericDomainTest, InitialDomainIsTheFieldsCapacity) {
  // The top is every digit set to 9. The bottom is its negative for a signed field and 0 for an
  // unsigned one.
  struct Case {
    FieldSpec field_layout;
    const char* lo;
    const char* hi;
  } cases[] = {
      {numeric_field(1), "0", "9"},
      {numeric_field(3, 2, true), "-999.99", "999.99"},
      {numeric_field(0, 2), "0", "0.99"},
      {numeric_field(27, 2), "0", "999999999999999999999999999.99"},  // exact beyond 28 digits
  };
  for (const auto& c : cases) {
    const NumericDomain domain = domains::detail::_initial_numeric_domain(c.field_layout);
    EXPECT_EQ(domain.lo.to_sci_string(), c.lo);
    EXPECT_EQ(domain.hi.to_sci_string(), c.hi);
    EXPECT_EQ(domain.decimals, c.field_layout.decimal_digits);
    EXPECT_TRUE(domain.excluded.empty());
  }
  // One unit in the last decimal place, the distance between neighbouring values of the field.
  EXPECT_EQ(domains::detail::_epsilon(2).to_sci_string(), "0.01");
  EXPECT_EQ(domains::detail::_epsilon(0).to_sci_string(), "1");
}

TEST(SolveTest, DomainChoiceAndDefaults) {
  EXPECT_EQ(outcome(domains::solve(numeric_field(3), {})), "499");
  // The middle of a symmetric range is 0, and the rendering pads it to the three integer digits of
  // the field.
  EXPECT_EQ(outcome(domains::solve(numeric_field(3, 2, true), {})), "000.00");
  EXPECT_EQ(outcome(domains::solve(text_field(5), {})), "XXXXX");
  // The fill stops at eight letters and blanks make up the remaining four positions.
  EXPECT_EQ(outcome(domains::solve(text_field(12), {})), "XXXXXXXX    ");
  EXPECT_EQ(outcome(domains::solve(text_field(0), {})), "X");

  // Set values match the condition values without regard to case, and the result has the field's
  // spelling: b and c leave B and C, of which B is listed first.
  const FieldSpec coded = text_field(1, {"A", "B", "C"});
  EXPECT_EQ(outcome(domains::solve(coded, {constraint("in_set", {"b", "c"})})), "B");
  EXPECT_EQ(outcome(domains::solve(coded, {constraint("not_in_set", {"a"})})), "B");
  EXPECT_EQ(
      outcome(domains::solve(coded, {constraint("in_set", {"b", "c"}), constraint("ne", {"B"})})),
      "C");
  EXPECT_EQ(outcome(domains::solve(coded, {constraint("in_set", {"x"})})), emptied_by("in_set"));
  // Without condition values there is nothing for the set to match, so even a value that fits the
  // field empties the domain.
  EXPECT_EQ(outcome(domains::solve(text_field(1), {constraint("in_set", {"A"})})),
            emptied_by("in_set"));
  // Any set constraint makes the field an enumeration before the first constraint is applied. With
  // no condition values it is empty from the start, so the reason names gt, the first in the list.
  EXPECT_EQ(outcome(domains::solve(text_field(1),
                                   {constraint("gt", {"1"}), constraint("in_set", {"A"})})),
            emptied_by("gt"));

  // A numeric field with a set constraint is an enumeration; its rendering is not re-checked.
  FieldSpec flag = numeric_field(1);
  flag.condition_values = {"1", "7"};
  const auto negative_renderer = [](const FieldSpec&, const std::string&) {
    return std::string("-5");
  };
  // Comparisons do not narrow an enumeration: gt 8 would rule out both 1 and 7, yet 7 is the
  // answer.
  EXPECT_EQ(outcome(domains::solve(flag, {constraint("gt", {"8"}), constraint("in_set", {"7"})})),
            "7");
  EXPECT_EQ(outcome(domains::solve(flag, {constraint("in_set", {"7"})}, negative_renderer)), "-5");
}

TEST(SolveTest, NumericOperatorTable) {
  // Bounds only tighten: le 2 followed by le 5 keeps 0 to 2 and picks 1. Operands that are
  // missing, not numeric or not finite leave the domain as it was, and so does an unknown
  // operator, hence the 499 of an unconstrained three-digit field. Blanks around a number and
  // underscores inside it are accepted: " 1_00 " is 100, and the middle of 100 to 999 is 549. ZERO
  // acts as eq 0, or as ne 0 when negated.
  struct Case {
    FieldSpec field_layout;
    std::vector<FieldConstraint> constraints;
    std::string outcome;
  } cases[] = {
      {numeric_field(1), {constraint("eq", {"3"}), constraint("ne", {"3"})}, emptied_by("ne")},
      {numeric_field(1), {constraint("eq", {"3"})}, "3"},
      {numeric_field(1), {constraint("eq", {"10"})}, emptied_by("eq")},
      {numeric_field(1), {constraint("gt", {"9"})}, emptied_by("gt")},
      {numeric_field(1), {constraint("ge", {"9"})}, "9"},
      {numeric_field(1), {constraint("gt", {"4.5"})}, "7"},
      {numeric_field(1), {constraint("lt", {"0"})}, emptied_by("lt")},
      {numeric_field(1), {constraint("le", {"2"}), constraint("le", {"5"})}, "1"},
      {numeric_field(1), {constraint("ge", {"3"}), constraint("lt", {"6"})}, "4"},
      {numeric_field(1),
       {constraint("ge", {"6"}), constraint("le", {"6"}), constraint("ne", {"6"})},
       emptied_by("ne")},
      {numeric_field(1, 0, true), {constraint("lt", {"0"})}, "-5"},
      {numeric_field(3, 2), {constraint("gt", {"999.98"})}, "999.99"},
      {numeric_field(3, 2), {constraint("eq", {"1.234"})}, NO_WITNESS},
      {numeric_field(18), {constraint("eq", {"123456789012345678"})}, "123456789012345678"},
      {numeric_field(3), {constraint("eq", {"abc"})}, "499"},
      {numeric_field(3), {constraint("eq")}, "499"},
      {numeric_field(3), {constraint("eq", {"NaN"}), constraint("gt", {"Infinity"})}, "499"},
      {numeric_field(3), {constraint("between", {"1", "2"})}, "499"},
      {numeric_field(3), {constraint("ge", {" 1_00 "})}, "549"},
      {numeric_field(1), {constraint("figurative", {"ZERO"})}, "0"},
      {numeric_field(1), {constraint("figurative", {"zeroes"}, true)}, "4"},
      {numeric_field(1), {constraint("figurative", {"SPACES"})}, "4"},
      {numeric_field(1), {constraint("figurative")}, "4"},
      {numeric_field(1),
       {constraint("gt", {"5"}), constraint("figurative", {"ZERO"})},
       emptied_by("figurative")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(domains::solve(c.field_layout, c.constraints)), c.outcome)
        << c.constraints.front().op << " " << c.outcome;
  }
  // Exclusions empty a domain at once only when its bounds have met in that single value. Here the
  // bounds stay at 0 and 9, so the failure shows up only in pick().
  std::vector<FieldConstraint> every_digit;
  for (int digit = 0; digit <= 9; ++digit)
    every_digit.push_back(constraint("ne", {std::to_string(digit)}));
  EXPECT_EQ(outcome(domains::solve(numeric_field(1), every_digit)), NO_WITNESS);
}

TEST(SolveTest, TextConstraints) {
  // Several eq values form a set of choices, and a further eq keeps the common ones: B, A and then
  // A, C leave A, padded to two positions. Order matters for the reason: excluding A after eq A
  // empties the domain, while eq A after ne A leaves a choice that pick() must reject. gt and le
  // do not narrow text, and an unknown figurative word counts as blanks.
  struct Case {
    int size;
    std::vector<FieldConstraint> constraints;
    std::string outcome;
  } cases[] = {
      {5, {constraint("figurative", {"SPACE"})}, "     "},
      {5, {constraint("figurative", {"HIGH-VALUES"}, true)}, "XXXXX"},
      {1, {constraint("figurative", {"QUOTE"})}, "\""},
      {3, {constraint("figurative", {"ZERO"})}, "0  "},
      {3, {constraint("figurative", {"NO-SUCH-WORD"})}, "   "},
      {1, {constraint("eq", {"A"}), constraint("eq", {"B"})}, emptied_by("eq")},
      {1, {constraint("eq", {"A"}), constraint("ne", {"A"})}, emptied_by("ne")},
      {1, {constraint("ne", {"A"}), constraint("eq", {"A"})}, NO_WITNESS},
      {1, {constraint("eq", {"b", "a"}), constraint("in_set", {"a", "b"})}, emptied_by("eq")},
      {10, {constraint("ne", {"XXXXXXXX"})}, "YYYYYYYY  "},
      {2, {constraint("eq", {"B", "A"}), constraint("eq", {"A", "C"})}, "A "},
      {2, {constraint("gt", {"A"}), constraint("le", {"B"})}, "XX"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(domains::solve(text_field(c.size), c.constraints)), c.outcome)
        << c.constraints.front().op;
  }
}

TEST(SolveTest, RenderedWitnessIsCheckedAgainstTheDomain) {
  // The domain is 0 to 9 without 4. A rendering is read back as a number and compared by value, so
  // 4.00 hits the excluded 4 while 9.00 passes, and 1_0 is refused as 10. Text that does not read
  // as a number passes, as 12.00- does.
  struct Case {
    std::string rendering;
    std::string outcome;
  } cases[] = {
      {"-1", "!rendered witness '-1' violates the constraint set"},
      {"10", "!rendered witness '10' violates the constraint set"},
      {"  12  ", "!rendered witness '  12  ' violates the constraint set"},
      {"1_0", "!rendered witness '1_0' violates the constraint set"},
      {"4.00", "!rendered witness '4.00' violates the constraint set"},  // excluded below
      {"NaN", "!rendered witness 'NaN' violates the constraint set"},
      {"sNaN", "!rendered witness 'sNaN' violates the constraint set"},
      {"-Infinity", "!rendered witness '-Infinity' violates the constraint set"},
      {"9.00", "9.00"},
      {"1,234", "1,234"},  // not a decimal number: accepted unchecked
      {"12.00-", "12.00-"},
      {"it's", "it's"},
  };
  for (const auto& c : cases) {
    const auto renderer = [&](const FieldSpec&, const std::string&) { return c.rendering; };
    EXPECT_EQ(outcome(domains::solve(numeric_field(1), {constraint("ne", {"4"})}, renderer)),
              c.outcome);
  }
  // The trailing tab does not stop the text from being read as 100000, which is out of range. The
  // reason shows the tab as a backslash and a t.
  const auto quoted = [](const FieldSpec&, const std::string&) { return std::string("1E+5\t"); };
  EXPECT_EQ(outcome(domains::solve(numeric_field(1), {}, quoted)),
            "!rendered witness '1E+5\\t' violates the constraint set");
  EXPECT_TRUE(domains::detail::_rendered_numeric_ok("abc", NumericDomain{dec("0"), dec("9"), 0}));
}

TEST(SolveTest, RendererGetsTheFieldAndThePickedText) {
  const FieldSpec field_layout = numeric_field(3, 2);
  std::vector<std::string> seen;
  const auto renderer = [&](const FieldSpec& field, const std::string& value) {
    EXPECT_EQ(field, field_layout);
    seen.push_back(value);
    return value;
  };
  // The renderer receives 12.5 already brought to the field's two decimals but without leading
  // zeros, and what it returns is the witness as it stands.
  EXPECT_EQ(outcome(domains::solve(field_layout, {constraint("eq", {"12.5"})}, renderer)), "12.50");
  // The renderer runs exactly once for a solution.
  EXPECT_EQ(seen, std::vector<std::string>{"12.50"});
}

TEST(SolveTest, EqualInputsGiveEqualResults) {
  const FieldSpec field_layout = numeric_field(5, 2, true);
  const std::vector<FieldConstraint> constraints{constraint("gt", {"-3"}), constraint("ne", {"0"})};
  const SolveResult first = domains::solve(field_layout, constraints);
  EXPECT_EQ(first, domains::solve(field_layout, constraints));
  // With steps of 0.01, gt -3 starts the range at -2.99. The middle of -2.99 and 99999.99 is
  // 49998.50, which the excluded 0 does not touch.
  EXPECT_EQ(outcome(first), "49998.50");
  // Equal values must also hash alike, or the set would keep both copies.
  std::unordered_set<Witness> witnesses{Witness("a"), Witness("a")};
  std::unordered_set<Unsatisfiable> reasons{Unsatisfiable("x"), Unsatisfiable("y")};
  EXPECT_EQ(witnesses.size(), 1u);
  EXPECT_EQ(reasons.size(), 2u);
}

TEST(SolveTest, WideFieldsAreExact) {
  const std::string nines_29 = std::string(29, '9');
  // The middle of PIC 9(30) is 4 and 29 nines; rounding it to 28 digits would give 5E+29.
  EXPECT_EQ(outcome(domains::solve(numeric_field(30), {constraint("ne", {"5E+29"})})),
            "4" + nines_29);
  EXPECT_EQ(outcome(domains::solve(numeric_field(27, 2),
                                   {constraint("ge", {"999999999999999999999999999.99"})})),
            "999999999999999999999999999.99");
  EXPECT_EQ(outcome(domains::solve(numeric_field(27, 2),
                                   {constraint("gt", {"999999999999999999999999999.99"})})),
            emptied_by("gt"));
  // lt lowers the top to thirty nines, whose middle is 4 and 29 nines. That is one digit short of
  // the field's 31, hence the leading zero.
  EXPECT_EQ(
      outcome(domains::solve(numeric_field(31), {constraint("lt", {"1" + std::string(30, '0')})})),
      "04" + std::string(29, '9'));
}

TEST(SolveTest, HugeOperandsEmptyTheDomain) {
  // These operands have to be compared without writing out their digits, and one exponent does not
  // even fit in 64 bits. An out-of-range ne changes nothing, so the usual 4 remains. A tiny eq
  // lies between the bounds and does not empty the domain, but no hundredth equals it, so there is
  // no witness.
  struct Case {
    FieldSpec field_layout;
    FieldConstraint constraint;
    std::string outcome;
  } cases[] = {
      {numeric_field(1), constraint("gt", {"1E+999999999"}), emptied_by("gt")},
      {numeric_field(1), constraint("ge", {"1E+999999999"}), emptied_by("ge")},
      {numeric_field(1), constraint("eq", {"1E+999999999"}), emptied_by("eq")},
      {numeric_field(1), constraint("gt", {"1E+99999999999999999999999"}), emptied_by("gt")},
      {numeric_field(1, 0, true), constraint("lt", {"-1E+999999999"}), emptied_by("lt")},
      {numeric_field(1), constraint("ne", {"1E+999999999"}), "4"},
      {numeric_field(1), constraint("lt", {"1E-999999999"}), emptied_by("lt")},
      {numeric_field(1), constraint("le", {"1E-999999999"}), "0"},
      {numeric_field(1), constraint("gt", {"-1E-999999999"}), "5"},
      {numeric_field(1, 2), constraint("eq", {"1E-999999999"}), NO_WITNESS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(domains::solve(c.field_layout, {c.constraint})), c.outcome)
        << c.constraint.op << " " << c.constraint.values.front();
  }
}

TEST(SolveTest, AbsurdLayoutsAreRefused) {
  using ostrevan::core::exceptions::ValueError;
  // A field layout that cannot be computed is reported by an exception and not as an unsatisfiable
  // result: two million digits exceed the limit, and a digit count cannot be negative.
  EXPECT_THROW(domains::solve(numeric_field(2'000'000), {}), ValueError);
  EXPECT_THROW(domains::solve(numeric_field(-1), {}), ValueError);
}

}  // namespace
