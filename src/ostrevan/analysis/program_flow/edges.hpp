#pragma once

// The edge collector: turns PERFORM, GO TO, CALL, SORT, MERGE, CANCEL and ALTER statements into
// flow edges, external-call records and program-cancellation records, appended to the lists of
// one analysis in the order the statements are handed over. Also the edge-type category sets.

#include <cstddef>
#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/models.hpp"
#include "ostrevan/analysis/program_flow/name_index.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::program_flow {

// Edges that stay inside the program: every type but CALL and CALL_DYNAMIC.
inline constexpr EdgeTypeSet INTERNAL_EDGE_TYPES{
    FlowEdgeType::PERFORM,
    FlowEdgeType::PERFORM_THRU,
    FlowEdgeType::GOTO,
    FlowEdgeType::GOTO_DEPENDING,
    FlowEdgeType::FALL_THROUGH,
    FlowEdgeType::SORT_INPUT_PROCEDURE,
    FlowEdgeType::SORT_INPUT_PROCEDURE_THRU,
    FlowEdgeType::SORT_OUTPUT_PROCEDURE,
    FlowEdgeType::SORT_OUTPUT_PROCEDURE_THRU,
    FlowEdgeType::MERGE_OUTPUT_PROCEDURE,
    FlowEdgeType::MERGE_OUTPUT_PROCEDURE_THRU,
    FlowEdgeType::ALTER,
    FlowEdgeType::IF_BRANCH,
    FlowEdgeType::IF_THEN,
    FlowEdgeType::IF_ELSE,
    FlowEdgeType::EVALUATE_BRANCH,
    FlowEdgeType::EVALUATE_WHEN,
    FlowEdgeType::EVALUATE_WHEN_OTHER,
};

// Transfers that run a procedure and come back.
inline constexpr EdgeTypeSet PERFORM_EDGE_TYPES{
    FlowEdgeType::PERFORM,
    FlowEdgeType::PERFORM_THRU,
    FlowEdgeType::SORT_INPUT_PROCEDURE,
    FlowEdgeType::SORT_INPUT_PROCEDURE_THRU,
    FlowEdgeType::SORT_OUTPUT_PROCEDURE,
    FlowEdgeType::SORT_OUTPUT_PROCEDURE_THRU,
    FlowEdgeType::MERGE_OUTPUT_PROCEDURE,
    FlowEdgeType::MERGE_OUTPUT_PROCEDURE_THRU,
};

// Transfers that do not come back.
inline constexpr EdgeTypeSet GOTO_EDGE_TYPES{
    FlowEdgeType::GOTO,
    FlowEdgeType::GOTO_DEPENDING,
    FlowEdgeType::ALTER,
};

// Keeps references to the lists of one analysis; they must outlive the collector. The collector
// only appends to `edges`, `external_calls` and `program_cancellations` and only reads
// `ordered_procedures`, which may grow (by appending) between calls.
//
// `source` is the name of the procedure that holds the statement; procedure names are
// upper-cased before they go into an edge, program names keep their written case in the
// mappings and are upper-cased as CALL targets.
class EdgeCollector {
 public:
  EdgeCollector(std::vector<FlowEdge>& edges, const std::vector<std::string>& ordered_procedures,
                std::vector<Json>& external_calls, std::vector<Json>& program_cancellations);
  EdgeCollector(const EdgeCollector&) = delete;
  EdgeCollector& operator=(const EdgeCollector&) = delete;

  // The procedures a THRU range from `start` to `end` covers, in source order: [start] when the
  // two are equal; [start, end] when either is not a known procedure or `end` comes first
  // (each name taken at its first position).
  std::vector<std::string> range_members(const std::string& start, const std::string& end) const;

  // PERFORM with a target: a PERFORM edge, then a PERFORM_THRU edge to the THRU end; a loop
  // (TIMES, UNTIL, VARYING) carries its UNTIL condition on the first edge. Inline: nothing.
  void process_perform(const models::PerformStatement& stmt, const std::string& source);
  // One GOTO edge, or one GOTO_DEPENDING edge per DEPENDING ON target; a bare GO TO: nothing.
  void process_goto(const models::GoStatement& stmt, const std::string& source);
  // A CALL or CALL_DYNAMIC edge and an external-call mapping, unless no program is named.
  void process_call(const models::CallStatement& stmt, const std::string& source);
  void process_sort(const models::SortStatement& stmt, const std::string& source);
  void process_merge(const models::MergeStatement& stmt, const std::string& source);
  // One program-cancellation mapping per program name; no edge.
  void process_cancel(const models::CancelStatement& stmt, const std::string& source);
  // One ALTER edge per alteration, from the altered paragraph to its new destination; `source`
  // plays no part.
  void process_alter(const models::AlterStatement& stmt, const std::string& source);

 private:
  // First position of each name of the ordered procedures, kept in step with the list.
  struct PositionIndex {
    NameIndex first;
    std::size_t indexed = 0;
  };

  std::optional<std::size_t> first_position(const std::string& name) const;
  // The edge to `procedure` and, with a THRU end, the edge to that end; both carry the range.
  // Returns the first edge's position in the edge list, or nothing when `procedure` is not set.
  std::optional<std::size_t> add_procedure_edges(const std::optional<std::string>& procedure,
                                                 const std::optional<std::string>& thru,
                                                 FlowEdgeType type, FlowEdgeType thru_type,
                                                 const Location& location,
                                                 const std::string& source);

  std::vector<FlowEdge>& _edges;
  const std::vector<std::string>& _ordered_procedures;
  std::vector<Json>& _external_calls;
  std::vector<Json>& _program_cancellations;
  mutable PositionIndex positions_;
};

// Hands `statement` to the collector's operation for it when it is a PERFORM, GO TO, SORT, MERGE
// or ALTER statement; false for any other node.
bool collect_transfer(EdgeCollector& collector, const models::ASTNode* statement,
                      const std::string& source);

namespace detail {
// The THRU expansion by one walk over the ordered names; range_members gives the same result.
std::vector<std::string> range_members_by_walk(const std::vector<std::string>& ordered_procedures,
                                               const std::string& start, const std::string& end);
// The program name with every leading and trailing apostrophe and quotation mark removed.
std::string strip_quotes(std::string_view name);
}  // namespace detail

}  // namespace ostrevan::analysis::program_flow
