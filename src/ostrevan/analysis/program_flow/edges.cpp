/*
 * Turns control-transfer statements into edges and records, appended to lists the collector only
 * borrows. PERFORM, SORT and MERGE share add_procedure_edges, which upper-cases names, expands a
 * THRU range through range_members and returns the first new edge's position so that
 * process_perform can complete the edges afterwards. The range lookup rests on an index of the
 * ordered procedures that catches up when a range is asked for, so a range sees just the names
 * listed by then. collect_transfer picks the operation for five statement classes; CALL and CANCEL
 * have to be handed to their operations directly.
 */
#include "ostrevan/analysis/program_flow/edges.hpp"

#include <utility>

#include "ostrevan/analysis/json_object.hpp"
#include "ostrevan/analysis/program_flow/condition_text.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"

namespace ostrevan::analysis::program_flow {

namespace {

bool is_set(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

namespace detail {

// One pass records the first position of each end and stops once both are known. With A, B, C, D,
// the range B to D finds 1 and 3 and gives B, C, D; D to B finds them reversed and gives the two
// ends alone.
std::vector<std::string> range_members_by_walk(const std::vector<std::string>& ordered_procedures,
                                               const std::string& start, const std::string& end) {
  if (start == end) return {start};
  std::optional<std::size_t> i;
  std::optional<std::size_t> j;
  for (std::size_t pos = 0; pos < ordered_procedures.size() && !(i && j); ++pos) {
    const std::string& name = ordered_procedures[pos];
    if (!i && name == start) {
      i = pos;
    } else if (!j && name == end) {
      j = pos;
    }
  }
  if (!i || !j || *j < *i) return {start, end};
  return {ordered_procedures.begin() + static_cast<std::ptrdiff_t>(*i),
          ordered_procedures.begin() + static_cast<std::ptrdiff_t>(*j) + 1};
}

std::string strip_quotes(std::string_view name) {
  return std::string(core::text::strip(name, "'\""));
}

}  // namespace detail

EdgeCollector::EdgeCollector(std::vector<FlowEdge>& edges,
                             const std::vector<std::string>& ordered_procedures,
                             std::vector<Json>& external_calls,
                             std::vector<Json>& program_cancellations)
    : _edges(edges),
      _ordered_procedures(ordered_procedures),
      _external_calls(external_calls),
      _program_cancellations(program_cancellations) {}

// Indexes the names appended since the last call, then looks up: with 10 names indexed and 12 in
// the list, positions 10 and 11 are added. Only the list's length is compared, so a name already
// indexed must not be replaced in place.
std::optional<std::size_t> EdgeCollector::first_position(const std::string& name) const {
  const auto name_at = [this](std::size_t p) -> const std::string& {
    return _ordered_procedures[p];
  };
  // The list only grows; should it ever shrink, the index starts over.
  if (_ordered_procedures.size() < positions_.indexed) positions_ = {};
  if (positions_.indexed < _ordered_procedures.size()) {
    positions_.first.reserve(_ordered_procedures.size());
    for (; positions_.indexed < _ordered_procedures.size(); ++positions_.indexed)
      positions_.first.insert(_ordered_procedures[positions_.indexed], positions_.indexed, name_at);
  }
  return positions_.first.find(name, name_at);
}

std::vector<std::string> EdgeCollector::range_members(const std::string& start,
                                                      const std::string& end) const {
  if (start == end) return {start};
  const std::optional<std::size_t> i = first_position(start);
  const std::optional<std::size_t> j = first_position(end);
  if (!i || !j || *j < *i) return {start, end};
  return {_ordered_procedures.begin() + static_cast<std::ptrdiff_t>(*i),
          _ordered_procedures.begin() + static_cast<std::ptrdiff_t>(*j) + 1};
}

// Without a THRU end the single edge keeps thru_target and range_members empty; with one, both
// edges carry the same range. A THRU B over A, X, B appends an edge to A and an edge to B, each
// with the range A, X, B.
std::optional<std::size_t> EdgeCollector::add_procedure_edges(
    const std::optional<std::string>& procedure, const std::optional<std::string>& thru,
    FlowEdgeType type, FlowEdgeType thru_type, const Location& location,
    const std::string& source) {
  if (!is_set(procedure)) return std::nullopt;
  // A position stays valid when the appends below reallocate the list, which a reference or
  // pointer would not.
  const std::size_t first = _edges.size();
  std::string target = core::text::upper(*procedure);
  std::optional<std::string> thru_target;
  std::vector<std::string> members;
  if (is_set(thru)) {
    thru_target = core::text::upper(*thru);
    members = range_members(target, *thru_target);
  }
  // This reference is used up before the next emplace_back, which may move the edges elsewhere.
  FlowEdge& edge = _edges.emplace_back(source, std::move(target), type, location);
  edge.thru_target = thru_target;
  edge.range_members = members;
  if (thru_target) {
    FlowEdge& thru_edge = _edges.emplace_back(source, *thru_target, thru_type, location);
    thru_edge.thru_target = thru_target;
    thru_edge.range_members = std::move(members);
  }
  return first;
}

void EdgeCollector::process_perform(const models::PerformStatement& stmt,
                                    const std::string& source) {
  const std::optional<std::size_t> first =
      add_procedure_edges(stmt.target_paragraph, stmt.thru_paragraph, FlowEdgeType::PERFORM,
                          FlowEdgeType::PERFORM_THRU, stmt.location, source);
  if (!first) return;
  const bool is_loop =
      stmt.perform_type && (*stmt.perform_type == "TIMES" || *stmt.perform_type == "UNTIL" ||
                            *stmt.perform_type == "VARYING");
  // From first to the end of the list lie exactly the one or two edges just added, so this must
  // run before anything else is appended.
  for (std::size_t i = *first; i < _edges.size(); ++i) {
    _edges[i].is_loop = is_loop;
    _edges[i].perform_type = stmt.perform_type;
  }
  if (is_loop && stmt.until_condition && !stmt.until_condition->empty())
    _edges[*first].condition = render_condition_text(stmt.until_condition.get());
}

void EdgeCollector::process_goto(const models::GoStatement& stmt, const std::string& source) {
  // DEPENDING ON is tested first: when it is set, target_paragraph is not looked at, and three
  // targets give three edges with the same condition text.
  if (is_set(stmt.depending_on_variable)) {
    const std::string condition = "DEPENDING ON " + *stmt.depending_on_variable;
    for (const std::string& target : stmt.target_paragraphs) {
      _edges
          .emplace_back(source, core::text::upper(target), FlowEdgeType::GOTO_DEPENDING,
                        stmt.location)
          .condition = condition;
    }
  } else if (is_set(stmt.target_paragraph)) {
    _edges.emplace_back(source, core::text::upper(*stmt.target_paragraph), FlowEdgeType::GOTO,
                        stmt.location);
  }
}

void EdgeCollector::process_call(const models::CallStatement& stmt, const std::string& source) {
  if (!is_set(stmt.called_program)) return;
  std::string program = detail::strip_quotes(*stmt.called_program);
  if (program.empty()) return;
  // The edge takes its upper-cased copy before program is moved into the mapping, so this order
  // has to stay. 'PayRoll' gives the target PAYROLL and the mapping entry PayRoll.
  _edges.emplace_back(source, core::text::upper(program),
                      stmt.is_dynamic ? FlowEdgeType::CALL_DYNAMIC : FlowEdgeType::CALL,
                      stmt.location);
  Json call = json_object("program", std::move(program), "is_dynamic", stmt.is_dynamic,
                          "called_from", source, "location", location_dict(stmt.location));
  if (stmt.is_dynamic && !stmt.possible_values.empty()) {
    call["possible_values"] = stmt.possible_values;
  }
  _external_calls.push_back(std::move(call));
}

// Input edges precede output edges. The returned positions are dropped because no loop data is
// added, and a phrase that is not set appends nothing.
void EdgeCollector::process_sort(const models::SortStatement& stmt, const std::string& source) {
  add_procedure_edges(stmt.input_procedure, stmt.input_procedure_thru,
                      FlowEdgeType::SORT_INPUT_PROCEDURE, FlowEdgeType::SORT_INPUT_PROCEDURE_THRU,
                      stmt.location, source);
  add_procedure_edges(stmt.output_procedure, stmt.output_procedure_thru,
                      FlowEdgeType::SORT_OUTPUT_PROCEDURE, FlowEdgeType::SORT_OUTPUT_PROCEDURE_THRU,
                      stmt.location, source);
}

void EdgeCollector::process_merge(const models::MergeStatement& stmt, const std::string& source) {
  add_procedure_edges(stmt.output_procedure, stmt.output_procedure_thru,
                      FlowEdgeType::MERGE_OUTPUT_PROCEDURE,
                      FlowEdgeType::MERGE_OUTPUT_PROCEDURE_THRU, stmt.location, source);
}

void EdgeCollector::process_cancel(const models::CancelStatement& stmt, const std::string& source) {
  for (const std::string& name : stmt.program_names) {
    std::string program = detail::strip_quotes(name);
    if (program.empty()) continue;
    _program_cancellations.push_back(json_object("program", std::move(program), "cancelled_from",
                                                 source, "location", location_dict(stmt.location)));
  }
}

void EdgeCollector::process_alter(const models::AlterStatement& stmt, const std::string&) {
  for (const models::Alteration& alteration : stmt.alterations) {
    // ALTER P1 TO PROCEED TO P2 gives an edge from P1 to P2 even when the statement stands in
    // another paragraph; each edge carries the location of the whole ALTER statement.
    _edges.emplace_back(core::text::upper(alteration.from_paragraph),
                        core::text::upper(alteration.to_paragraph), FlowEdgeType::ALTER,
                        stmt.location);
  }
}

// True means that the statement's class was recognized, not that an edge was added: an inline
// PERFORM returns true and appends nothing.
bool collect_transfer(EdgeCollector& collector, const models::ASTNode* statement,
                      const std::string& source) {
  if (statement == nullptr) return false;
  // class_index yields a position in this list of classes; the case numbers and the static_casts
  // follow that order, so a class added or moved here needs its case changed too.
  switch (models::class_index<models::PerformStatement, models::GoStatement, models::SortStatement,
                              models::MergeStatement, models::AlterStatement>(*statement)) {
    case 0:
      collector.process_perform(static_cast<const models::PerformStatement&>(*statement), source);
      return true;
    case 1:
      collector.process_goto(static_cast<const models::GoStatement&>(*statement), source);
      return true;
    case 2:
      collector.process_sort(static_cast<const models::SortStatement&>(*statement), source);
      return true;
    case 3:
      collector.process_merge(static_cast<const models::MergeStatement&>(*statement), source);
      return true;
    case 4:
      collector.process_alter(static_cast<const models::AlterStatement&>(*statement), source);
      return true;
    default:
      return false;
  }
}

}  // namespace ostrevan::analysis::program_flow
