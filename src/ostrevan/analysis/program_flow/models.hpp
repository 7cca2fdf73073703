#pragma once

// Records of the program-flow graph: one FlowNode per section and paragraph, one FlowEdge per
// transfer of control, one BranchNode per IF and EVALUATE with one BranchArm per arm, and the
// collections of one analysis that hold them.
//
// Nodes, branch nodes and arms keep being filled after they are stored (counters, decisions,
// arms appended to an EVALUATE node, nested call targets), so the collections hold them through
// shared ownership: a pointer taken to a stored record stays valid while the collections grow.
// Edges and the call and cancellation mappings are complete when appended and held by value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/analysis/program_flow/name_index.hpp"
#include "ostrevan/core/source_location.hpp"

namespace ostrevan::analysis::program_flow {

using Json = nlohmann::ordered_json;
// The location of a statement or procedure, as the syntax tree holds it (absent when unknown).
using Location = std::optional<core::SourceLocation>;

enum class FlowEdgeType : std::uint8_t {
  PERFORM,
  PERFORM_THRU,
  GOTO,
  GOTO_DEPENDING,
  FALL_THROUGH,
  CALL,
  CALL_DYNAMIC,
  SORT_INPUT_PROCEDURE,
  SORT_INPUT_PROCEDURE_THRU,
  SORT_OUTPUT_PROCEDURE,
  SORT_OUTPUT_PROCEDURE_THRU,
  MERGE_OUTPUT_PROCEDURE,
  MERGE_OUTPUT_PROCEDURE_THRU,
  ALTER,
  IF_BRANCH,
  IF_THEN,
  IF_ELSE,
  EVALUATE_BRANCH,
  EVALUATE_WHEN,
  EVALUATE_WHEN_OTHER,
};

inline constexpr std::size_t kFlowEdgeTypeCount = 20;

// Every member, in declaration order.
const std::array<FlowEdgeType, kFlowEdgeTypeCount>& all_flow_edge_types();

// The member's name ("PERFORM_THRU").
std::string_view to_string(FlowEdgeType type);

// An immutable set of edge types.
class EdgeTypeSet {
 public:
  constexpr EdgeTypeSet(std::initializer_list<FlowEdgeType> types) {
    for (FlowEdgeType type : types)
      bits_ |= bit(type);
  }
  constexpr bool contains(FlowEdgeType type) const { return (bits_ & bit(type)) != 0; }
  constexpr std::size_t size() const { return static_cast<std::size_t>(__builtin_popcount(bits_)); }

 private:
  static constexpr std::uint32_t bit(FlowEdgeType type) {
    return std::uint32_t{1} << static_cast<unsigned>(type);
  }
  std::uint32_t bits_ = 0;
};

// Counts per statement-type text, in the order the texts were first counted.
class StatementTypeCounts {
 public:
  void add(std::string_view statement_type);
  // 0 for a text never counted.
  std::int64_t count(std::string_view statement_type) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  Json to_dict() const;

 private:
  std::vector<std::pair<std::string, std::int64_t>> entries_;
};

// One IF, EVALUATE or SEARCH statement of a flow node.
struct Decision {
  enum class Kind : std::uint8_t { IF, EVALUATE, SEARCH };

  Kind kind = Kind::IF;
  Location location;
  // IF: whether it has an ELSE, and the condition's text when it has a condition.
  bool has_else = false;
  std::optional<std::string> condition;
  // EVALUATE: a dictionary entry per subject (its word, its expression's dictionary, or null)
  // and whether WHEN OTHER is there.
  Json subjects;
  bool has_default = false;
  // EVALUATE and SEARCH: the number of WHEN phrases.
  std::int64_t when_count = 0;
  // SEARCH: the table's name, and whether AT END holds statements.
  std::optional<std::string> table_name;
  bool has_at_end = false;

  // "type" ("IF", "EVALUATE" or "SEARCH") and "location", then the kind's own members: IF
  // "has_else" and, with a condition, "condition"; EVALUATE "subjects", "when_count",
  // "has_default"; SEARCH "table_name" (null when absent), "when_count", "has_at_end".
  Json to_dict() const;
};

// One section or paragraph. The constructors take the fields given at creation; the others
// start at their defaults.
struct FlowNode {
  FlowNode(std::string name_, std::string procedure_type_, Location location_)
      : name(std::move(name_)), procedure_type(std::move(procedure_type_)), location(location_) {}

  std::string name;            // upper-cased procedure name
  std::string procedure_type;  // "SECTION" or "PARAGRAPH"
  Location location;
  std::int64_t statement_count = 0;
  StatementTypeCounts statement_types;
  std::int64_t perform_count = 0;
  std::int64_t goto_count = 0;
  std::int64_t call_count = 0;
  std::int64_t if_count = 0;
  std::int64_t evaluate_count = 0;
  std::int64_t search_count = 0;
  // One record per IF, EVALUATE and SEARCH statement, in scan order.
  std::vector<Decision> decisions;
  bool has_return = false;
  bool has_stop_run = false;
  bool has_goback = false;
  bool has_exit_program = false;
  bool has_exit_section = false;
  bool has_exit_paragraph = false;
  bool has_exit_perform = false;
  // "STOP RUN", "GOBACK" or "EXIT PROGRAM": the first such statement scanned, with its location.
  std::optional<std::string> exit_statement_kind;
  Location exit_statement_location;

  Json to_dict() const;
};

// One transfer of control.
struct FlowEdge {
  FlowEdge(std::string source_, std::string target_, FlowEdgeType edge_type_, Location location_)
      : source(std::move(source_)),
        target(std::move(target_)),
        edge_type(edge_type_),
        location(location_) {}

  std::string source;
  std::string target;
  FlowEdgeType edge_type;
  Location location;
  std::optional<std::string> condition;
  bool is_loop = false;
  std::optional<std::string> perform_type;
  std::optional<std::string> thru_target;
  std::vector<std::string> range_members;

  Json to_dict() const;
};

// One arm of a branch node.
struct BranchArm {
  BranchArm(std::string arm_id_, std::string arm_type_, std::string label_,
            std::int64_t statement_count_, std::string summary_)
      : arm_id(std::move(arm_id_)),
        arm_type(std::move(arm_type_)),
        label(std::move(label_)),
        statement_count(statement_count_),
        summary(std::move(summary_)) {}

  std::string arm_id;
  std::string arm_type;  // "THEN", "ELSE", "WHEN" or "WHEN_OTHER"
  std::string label;
  std::int64_t statement_count;  // statements directly in the arm's body
  std::string summary;
  // Upper-cased PERFORM and GO TO targets nested in the arm, each once, in first-seen order.
  std::vector<std::string> nested_call_targets;

  Json to_dict() const;
};

using BranchArmPtr = std::shared_ptr<BranchArm>;

// One IF or EVALUATE statement.
struct BranchNode {
  BranchNode(std::string node_id_, std::string branch_type_, std::string parent_proc_,
             Location location_, std::string condition_text_)
      : node_id(std::move(node_id_)),
        branch_type(std::move(branch_type_)),
        parent_proc(std::move(parent_proc_)),
        location(location_),
        condition_text(std::move(condition_text_)) {}

  std::string node_id;
  std::string branch_type;  // "IF" or "EVALUATE"
  std::string parent_proc;
  Location location;
  std::string condition_text;
  std::vector<BranchArmPtr> arms;

  Json to_dict() const;
};

using FlowNodePtr = std::shared_ptr<FlowNode>;
using BranchNodePtr = std::shared_ptr<BranchNode>;

// Flow nodes by name, in insertion order.
class FlowNodeMap {
 public:
  bool contains(const std::string& name) const { return get(name) != nullptr; }
  // Null when no node has that name.
  FlowNodePtr get(const std::string& name) const;
  // Stores the node under its name and returns true; returns false, storing nothing, when the
  // name is already present.
  bool insert(FlowNodePtr node);
  void reserve(std::size_t count);
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

 private:
  std::vector<FlowNodePtr> nodes_;
  NameIndex index_;
  mutable std::size_t next_ = 0;
};

// The collections of one analysis, which the edge collector and the procedure scanner fill in
// place (only ever by appending or adding).
struct FlowCollections {
  FlowNodeMap nodes;
  std::vector<std::string> ordered_procedures;
  std::vector<FlowEdge> edges;
  std::vector<std::string> entry_points;
  std::set<std::string> exit_points;
  std::vector<BranchNodePtr> branch_nodes;
  std::set<std::string> terminating_paragraphs;
  std::vector<Json> external_calls;
  std::vector<Json> program_cancellations;
};

// The location's dictionary, or null when it is absent.
Json location_dict(const Location& location);

}  // namespace ostrevan::analysis::program_flow
