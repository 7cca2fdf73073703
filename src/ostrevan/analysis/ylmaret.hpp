#pragma once

// Dynamic CALL targets: the literal program names that can reach each CALL identifier, from
// VALUE clauses and MOVE statements, written into the dynamic CALL nodes.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/analysis/name_table.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {
class CallStatement;
class CobolDataItem;
class MoveStatement;
}  // namespace ostrevan::models

namespace ostrevan::analysis::ylmaret {

class DynamicCallAnalyzer {
 public:
  // Collects the values under `ast` (VALUE clauses first, then MOVEs in pre-order) and writes
  // them, sorted, into every dynamic CALL through set_possible_values; a CALL whose identifier
  // also received an untraceable value gets the metadata entry "possible_values_incomplete".
  void analyze(models::ASTNode& ast);

  // The values of `variable_name` (upper-cased) from the last analyze, sorted.
  std::vector<std::string> get_variable_values(std::string_view variable_name) const;
  // The upper-cased names that hold at least one value, sorted.
  std::vector<std::string> get_all_tracked_variables() const;

  // True only for a text that is certainly a value: a quoted literal, a signed or decimal
  // number, or one of the figurative constants ZERO, SPACE, LOW-VALUE and HIGH-VALUE (any form).
  static bool _is_definite_literal(std::optional<std::string_view> source);
  // The value a literal text stands for; a name-shaped word is echoed as written; none for
  // anything else.
  static std::optional<std::string> _extract_literal_value(std::optional<std::string_view> source);

 private:
  void _collect_initial_values(const models::CobolDataItem& item);
  void _track_move_statements(const models::MoveStatement& move);
  void _populate_dynamic_calls(models::CallStatement& call);

  // What the walk learnt of one upper-cased name.
  struct NameFacts {
    // The values that can reach it, sorted.
    std::set<std::string> values;
    // It also received a value that cannot be traced.
    bool incomplete = false;
  };
  name_keys::OrderedMap<NameFacts> _names;
  // Scratch space for upper-cased names: a target's, and a MOVE sender's.
  mutable std::string _key;
  std::string _sender_key;
};

}  // namespace ostrevan::analysis::ylmaret
