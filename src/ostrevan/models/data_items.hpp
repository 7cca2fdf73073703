#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/heap_optional.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

struct PictureClause {
  std::string pattern;
};

// One entry of a VALUE clause: a literal as written, or a range `value` THRU `thru`.
struct ConditionValue {
  std::string value;
  std::optional<std::string> thru;

  friend bool operator==(const ConditionValue&, const ConditionValue&) = default;
};

// ASCENDING or DESCENDING KEY IS names, of an OCCURS clause.
struct OccursKey {
  // "ASCENDING" or "DESCENDING".
  std::string order;
  std::vector<std::string> names;

  friend bool operator==(const OccursKey&, const OccursKey&) = default;
};

// OCCURS n TIMES, or OCCURS n TO m TIMES DEPENDING ON x.
struct OccursClause {
  // The lower bound of the TO form; absent for a fixed-size table.
  std::optional<std::int64_t> min_times;
  // The fixed count, or the upper bound of the TO form; absent for UNBOUNDED.
  std::optional<std::int64_t> max_times;
  bool unbounded = false;
  std::optional<std::string> depending_on;
  std::vector<OccursKey> keys;
  std::vector<std::string> indexed_by;
};

// SIGN IS LEADING or TRAILING, SEPARATE CHARACTER or not.
struct SignClause {
  // "LEADING" or "TRAILING".
  std::string position;
  bool separate = false;

  friend bool operator==(const SignClause&, const SignClause&) = default;
};

// A data description entry; subordinate entries (and the condition names of level 88) are its
// children. Names are kept as written; compare them upper-cased.
class CobolDataItem : public ASTNode {
 public:
  explicit CobolDataItem(std::optional<std::string> name = std::nullopt, int level = 1,
                         std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location), name(std::move(name)), level(level) {}
  std::string_view class_name() const override { return "CobolDataItem"; }

  // A FILLER entry, or an entry written without a name, has no name and is_filler set.
  std::optional<std::string> name;
  int level = 1;
  // The flags sit beside the level, where they fill its padding.
  bool is_filler = false;
  bool justified = false;
  bool synchronized = false;
  bool blank_when_zero = false;
  bool is_external = false;
  bool is_global = false;
  bool is_volatile = false;
  std::optional<PictureClause> picture_clause;
  // Upper-cased, long forms shortened: COMPUTATIONAL-3 is "COMP-3", COMPUTATIONAL "COMP";
  // BINARY, PACKED-DECIMAL and the other words stay as they are. An entry without a USAGE
  // clause takes the usage of its group, "DISPLAY" at the top.
  std::string usage = "DISPLAY";
  // The VALUE literal as written (quotes kept), or a figurative constant's word upper-cased; for
  // a list of values, the first one.
  std::optional<std::string> value_clause;

  // Every value of the VALUE clause in order, ranges with their THRU bound.
  std::vector<ConditionValue> values;
  // The literal of WHEN SET TO FALSE, for a condition name.
  core::HeapOptional<std::string> false_value;
  core::HeapOptional<std::string> redefines;
  // RENAMES name [THRU name], for level 66.
  core::HeapOptional<std::string> renames;
  core::HeapOptional<std::string> renames_thru;
  core::HeapOptional<OccursClause> occurs;
  core::HeapOptional<SignClause> sign;
  // "LEFT" or "RIGHT" when written after SYNCHRONIZED.
  core::HeapOptional<std::string> synchronized_side;
  // GROUP-USAGE NATIONAL or UTF-8.
  core::HeapOptional<std::string> group_usage;
  // DATE FORMAT pattern as written.
  core::HeapOptional<std::string> date_format;

  bool is_condition_name() const { return level == 88; }
};
using DataItemPtr = std::shared_ptr<CobolDataItem>;

}  // namespace ostrevan::models
