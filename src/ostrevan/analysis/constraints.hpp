#pragma once

#include <string>
#include <vector>

namespace ostrevan::analysis::constraints {

// One conjunct of the conditions that a program's logic puts on a field, e.g. "eq" with the
// literal operands of `IF WS-CODE = 'A'`. Built positionally as (field, op, values, origin).
struct FieldConstraint {
  std::string field;                // the constrained field's name
  std::string op;                   // "eq", "ne", "gt", "ge", "lt", "le", "in_set",
                                    // "not_in_set" or "figurative"
  std::vector<std::string> values;  // literal operands as written, quotes removed
  std::string origin;               // where it came from, e.g. "PROG.cbl:120"
  bool negated = false;             // for "figurative": NOT = SPACES and the like

  bool operator==(const FieldConstraint&) const = default;
};

}  // namespace ostrevan::analysis::constraints
