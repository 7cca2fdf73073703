// Solves arbitrary constraint lists. The input is text: the first line is the field
// ("<category> <integer digits> <decimal digits> <S if signed> <size> [condition values...]",
// category N numeric, E numeric-edited, F float, anything else text), every further line one
// constraint ("<op> [values...]", a leading "!" on the op negates it), words split by blanks.
// Checks that a call ends with a result of the documented kinds, that equal inputs give equal
// results, and that a numeric witness satisfies every comparison it was given.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/analysis/domains.hpp"
#include "ostrevan/core/exceptions.hpp"

namespace {

namespace domains = ostrevan::analysis::domains;
using domains::Decimal;
using domains::FieldConstraint;
using domains::FieldSpec;
using ostrevan::generators::data::layout::FieldCategory;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string> split_words(std::string_view line) {
  const auto parts = split(line, ' ');
  return {parts.begin(), parts.end()};
}

int read_int(const std::vector<std::string>& words, std::size_t index, int low, int high) {
  if (index >= words.size()) return low;
  int value = 0;
  const std::string& word = words[index];
  std::from_chars(word.data(), word.data() + word.size(), value);
  return std::clamp(value, low, high);
}

FieldSpec read_field(const std::vector<std::string>& words) {
  FieldSpec field;
  field.name = "FUZZ-FIELD";
  const char category = words.empty() || words[0].empty() ? 'X' : words[0][0];
  field.category = category == 'N'   ? FieldCategory::NUMERIC
                   : category == 'E' ? FieldCategory::NUMERIC_EDITED
                   : category == 'F' ? FieldCategory::FLOAT
                                     : FieldCategory::ALPHANUMERIC;
  field.integer_digits = read_int(words, 1, 0, 40);
  field.decimal_digits = read_int(words, 2, 0, 12);
  field.is_signed = words.size() > 3 && words[3] == "S";
  field.size = read_int(words, 4, -5, 200);
  for (std::size_t i = 5; i < words.size(); ++i)
    field.condition_values.push_back(words[i]);
  return field;
}

FieldConstraint read_constraint(const std::vector<std::string>& words, int line) {
  FieldConstraint c{
      "FUZZ-FIELD", words[0], {words.begin() + 1, words.end()}, "fuzz:" + std::to_string(line)};
  if (!c.op.empty() && c.op[0] == '!') {
    c.op.erase(0, 1);
    c.negated = true;
  }
  return c;
}

bool reason_is_documented(const std::string& reason) {
  return reason == "no witness available in domain" ||
         reason.starts_with("empty domain after applying ") ||
         (reason.starts_with("rendered witness ") &&
          reason.ends_with(" violates the constraint set"));
}

// Whether a numeric witness meets one constraint as the comparison that it states.
bool satisfies(const Decimal& value, const FieldConstraint& c) {
  std::string op = c.op;
  std::string operand = c.values.empty() ? "" : c.values.front();
  if (op == "figurative") {
    std::string word;
    for (char ch : operand)
      word += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (word != "ZERO" && word != "ZEROS" && word != "ZEROES") return true;
    op = c.negated ? "ne" : "eq";
    operand = "0";
  }
  const auto v = Decimal::from_string(operand);
  if (!v || !v->is_finite()) return true;
  if (op == "eq") return value == *v;
  if (op == "ne") return !(value == *v);
  if (op == "gt") return value > *v;
  if (op == "ge") return value >= *v;
  if (op == "lt") return value < *v;
  if (op == "le") return value <= *v;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = split(input, '\n');
  const FieldSpec field = read_field(split_words(lines.front()));
  std::vector<FieldConstraint> constraints;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    constraints.push_back(read_constraint(split_words(lines[i]), static_cast<int>(i)));
  }
  const bool enumeration = std::any_of(constraints.begin(), constraints.end(), [](const auto& c) {
    return c.op == "in_set" || c.op == "not_in_set";
  });
  const bool numeric = field.category != FieldCategory::ALPHANUMERIC;

  domains::SolveResult result = domains::Unsatisfiable("");
  try {
    result = domains::solve(field, constraints);
  } catch (const ostrevan::core::exceptions::ValueError&) {
    // Only the renderer fails, on a level-88 value of a numeric field that is no number.
    if (!(enumeration && numeric)) __builtin_trap();
    return 0;
  }
  if (!(result == domains::solve(field, constraints))) __builtin_trap();

  if (const auto* unsatisfiable = std::get_if<domains::Unsatisfiable>(&result)) {
    if (!reason_is_documented(unsatisfiable->reason())) __builtin_trap();
    return 0;
  }
  if (enumeration || !numeric) return 0;
  const auto value = Decimal::from_string(std::get<domains::Witness>(result).value());
  if (!value) {
    if (field.category != FieldCategory::NUMERIC_EDITED) __builtin_trap();
    return 0;
  }
  for (const FieldConstraint& c : constraints) {
    if (!satisfies(*value, c)) __builtin_trap();
  }
  return 0;
}
