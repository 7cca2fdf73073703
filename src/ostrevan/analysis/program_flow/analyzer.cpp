/*
 * Builds the control-flow report of a program and finds the procedures that no starting point can
 * reach. The scanner first fills the shared collections with procedures, edges and entry points;
 * these feed a reachability model, which is completed with code outside the named procedures. A
 * worklist then spreads from the roots, telling control that returns after a PERFORM from control
 * that runs on into the next procedure. Fall-through edges are added to the report only after that
 * model is built, and the collections are moved into the report last.
 */
#include "ostrevan/analysis/program_flow/analyzer.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::program_flow {

namespace {

using models::CobolParagraph;
using models::StatementList;

// Hands every PERFORM, GO TO, SORT, MERGE and ALTER among the statements, nested ones included,
// to the collector with `source`.
void collect_references(const StatementList& statements, const std::string& source,
                        EdgeCollector& collector) {
  // An explicit stack replaces recursion, so deeply nested statements cannot exhaust the call
  // stack. Children are pushed in reverse, which makes them pop in source order, each statement
  // ahead of its own bodies.
  std::vector<const models::ASTNode*> stack;
  for (auto it = statements.rbegin(); it != statements.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    const models::ASTNode* node = stack.back();
    stack.pop_back();
    const auto* statement = models::node_cast<models::Statement>(node);
    // A node that is not a statement is dropped along with whatever lies beneath it.
    if (!statement) continue;
    collect_transfer(collector, statement, source);
    const auto bodies = statement->bodies();
    for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
      for (auto it = body->statements->rbegin(); it != body->statements->rend(); ++it)
        stack.push_back(it->get());
    }
  }
}

// Tests each statement in the paragraph's own list without walking into nested bodies. A match at
// any position counts, not just at the end.
bool has_terminator(const CobolParagraph& paragraph) {
  for (const auto& statement : paragraph.statements) {
    if (ProcedureScanner::_is_terminator(statement.get())) return true;
  }
  return false;
}

bool has_use_statement(const CobolParagraph& paragraph) {
  for (const auto& statement : paragraph.statements) {
    if (models::node_cast<models::UseStatement>(statement.get())) return true;
  }
  return false;
}

// The order of the values matters because reach() compares them. A performed procedure hands
// control back at its end, while one entered in sequence may run on into its successor, so
// in_sequence implies more and ranks higher.
enum class Reach : std::uint8_t { none, performed, in_sequence };

// The procedures in source order with what leads from each, and the walk over them.
class Reachability {
 public:
  // Keeps a reference to the list and sizes its tables from it, so the list must be complete by
  // now and must outlive this object unchanged. Every procedure falls through until
  // set_terminating says otherwise.
  explicit Reachability(const std::vector<std::string>& ordered)
      : ordered_(ordered), position_(ordered) {
    out_.resize(ordered.size());
    sections_.resize(ordered.size());
    falls_through_.assign(ordered.size(), true);
    state_.assign(ordered.size(), Reach::none);
  }

  // Gives the index in source order, or nothing for an unknown name. The methods that take names
  // rely on this to ignore procedures that are not in the list.
  std::optional<std::size_t> position(std::string_view name) const { return position_.find(name); }

  void set_terminating(const std::string& name) {
    if (const auto p = position(name)) falls_through_[*p] = false;
  }
  bool falls_through(std::size_t p) const { return falls_through_[p]; }

  void add_section_paragraph(const std::string& section, const std::string& paragraph) {
    // Both names must be known; otherwise the pair is ignored.
    const auto s = position(section);
    const auto p = position(paragraph);
    if (s && p) sections_[*s].push_back(*p);
  }

  // What the edge makes reachable from its source.
  void add_edge(const FlowEdge& edge) {
    if (reach_of(edge.edge_type) == Reach::none) return;
    // An edge whose source is not a known procedure adds nothing here; add_root_edge is the way to
    // record a jump that has no such source.
    if (const auto source = position(edge.source)) add_targets(edge, out_[*source]);
  }

  // What the edge makes reachable from a starting point.
  void add_root_edge(const FlowEdge& edge) { add_targets(edge, roots_); }

  void add_root(const std::string& name) {
    if (const auto p = position(name)) roots_.push_back({*p, Reach::in_sequence});
  }

  // Marks a section of DECLARATIVES, with its paragraphs: the run-time system enters it, and the
  // program does not start in it.
  void add_declarative(const std::string& name) {
    // Only the section itself becomes a root; its paragraphs still have to be reached from it.
    // They are listed as declarative so that first_procedure skips them, which needs
    // add_section_paragraph to have run for the section beforehand.
    const auto p = position(name);
    if (!p) return;
    roots_.push_back({*p, Reach::in_sequence});
    declarative_.push_back(*p);
    for (std::size_t paragraph : sections_[*p])
      declarative_.push_back(paragraph);
  }

  // The first procedure outside DECLARATIVES, where the program starts.
  std::optional<std::size_t> first_procedure() const {
    // If positions 0, 1 and 2 are declarative, the result is 3. An empty list, or one that is
    // wholly declarative, gives nothing.
    for (std::size_t p = 0; p < ordered_.size(); ++p) {
      if (std::find(declarative_.begin(), declarative_.end(), p) == declarative_.end()) return p;
    }
    return std::nullopt;
  }

  void add_start() {
    if (const auto p = first_procedure()) roots_.push_back({*p, Reach::in_sequence});
  }

  // The unreached procedures, in source order.
  std::vector<std::string> unreached() {
    // States only rise, so a procedure is queued at most twice and the loop ends even when edges
    // form cycles. Suppose procedure 3 is first performed and later the target of a GO TO: the
    // second visit raises it to in_sequence and queues it again, and only then can procedure 4 be
    // reached by falling through.
    for (const auto& [p, how] : roots_)
      reach(p, how);
    while (!work_.empty()) {
      const std::size_t p = work_.back();
      work_.pop_back();
      for (const auto& [target, how] : out_[p])
        reach(target, how);
      // Performing a section covers all its paragraphs. A section entered in sequence gets no such
      // treatment: its paragraphs are reached by fall-through or by edges, so one behind a
      // terminating paragraph can stay unreached.
      if (state_[p] == Reach::performed) {
        for (std::size_t paragraph : sections_[p])
          reach(paragraph, Reach::performed);
      }
      if (state_[p] == Reach::in_sequence && falls_through_[p] && p + 1 < ordered_.size())
        reach(p + 1, Reach::in_sequence);
    }
    std::vector<std::string> out;
    for (std::size_t p = 0; p < ordered_.size(); ++p) {
      if (state_[p] == Reach::none) out.push_back(ordered_[p]);
    }
    return out;
  }

 private:
  using Targets = std::vector<std::pair<std::size_t, Reach>>;

  // The GO TO set is tested first, so a type found in both sets would count as in_sequence.
  static Reach reach_of(FlowEdgeType type) {
    if (GOTO_EDGE_TYPES.contains(type)) return Reach::in_sequence;
    if (PERFORM_EDGE_TYPES.contains(type)) return Reach::performed;
    return Reach::none;
  }

  void add_targets(const FlowEdge& edge, Targets& targets) const {
    const Reach how = reach_of(edge.edge_type);
    if (how == Reach::none) return;
    // The target and the members of a range get the same kind of reach. A procedure listed twice
    // does no harm, because reach() ignores a repeat.
    if (const auto t = position(edge.target)) targets.push_back({*t, how});
    for (const std::string& member : edge.range_members) {
      if (const auto m = position(member)) targets.push_back({*m, how});
    }
  }

  void reach(std::size_t p, Reach how) {
    // Skips a procedure already reached at least this strongly; without this test a loop of
    // PERFORMs or GO TOs would never drain the worklist.
    if (state_[p] >= how) return;
    state_[p] = how;
    work_.push_back(p);
  }

  const std::vector<std::string>& ordered_;
  NamePositions position_;
  std::vector<Targets> out_;
  // Indexed by the section's position; holds the positions of its paragraphs.
  std::vector<std::vector<std::size_t>> sections_;
  std::vector<bool> falls_through_;
  std::vector<Reach> state_;
  Targets roots_;
  std::vector<std::size_t> declarative_;
  std::vector<std::size_t> work_;
};

// Fills the reachability model from the parts of the PROCEDURE DIVISION the scan does not
// cover: the program start, section leads, "." paragraphs and unnamed sections.
void add_unscanned(const models::CobolDivision& division, Reachability& reach, FlowCollections& c) {
  // The edges are kept in local lists by origin because each group enters the model differently.
  // They feed reachability only and are not added to the report's edges.
  std::vector<FlowEdge> start_edges;
  std::vector<FlowEdge> root_edges;
  std::vector<FlowEdge> section_edges;
  // The collectors need somewhere to put calls and cancellations; what lands here is dropped, so
  // the lists in `c` are unaffected.
  std::vector<Json> unused_calls;
  std::vector<Json> unused_cancellations;
  EdgeCollector start(start_edges, c.ordered_procedures, unused_calls, unused_cancellations);
  EdgeCollector roots(root_edges, c.ordered_procedures, unused_calls, unused_cancellations);
  EdgeCollector sections(section_edges, c.ordered_procedures, unused_calls, unused_cancellations);

  // Stays 0 when there are no nodes or the first one has no location.
  const int first_line =
      c.nodes.empty() || !(*c.nodes.begin())->location ? 0 : (*c.nodes.begin())->location->line;
  bool start_found = false;
  bool start_ends = false;
  std::vector<std::string> declaratives;
  for (const auto& paragraph : division.paragraphs) {
    if (is_valid_procedure_name(paragraph->paragraph_name)) continue;
    const bool leads =
        !start_found && paragraph->paragraph_name.empty() &&
        (c.nodes.empty() || !paragraph->location || paragraph->location->line <= first_line);
    if (leads) {
      start_found = true;
      // A terminator in the leading code means control does not run on into the first procedure,
      // so add_start is skipped at the end.
      start_ends = has_terminator(*paragraph);
      collect_references(paragraph->statements, "", start);
    } else {
      collect_references(paragraph->statements, "", roots);
    }
  }
  for (const auto& section : division.sections()) {
    const std::string name = core::text::upper(section->section_name);
    for (const auto& paragraph : section->paragraphs) {
      if (is_valid_procedure_name(paragraph->paragraph_name)) {
        reach.add_section_paragraph(name, core::text::upper(paragraph->paragraph_name));
        continue;
      }
      // With no usable section name to act as source, the references count as reachable from the
      // outset.
      if (name.empty() || paragraph->paragraph_name == ".") {
        collect_references(paragraph->statements, "", roots);
        continue;
      }
      // This is code between a section header and its first named paragraph. It belongs to the
      // section, so its jumps count only once the section is reached, and a terminator in it stops
      // the section from falling into that paragraph.
      collect_references(paragraph->statements, name, sections);
      if (has_terminator(*paragraph)) reach.set_terminating(name);
      if (has_use_statement(*paragraph)) declaratives.push_back(name);
    }
  }
  // This waits until the section loop is done, because add_declarative reads the complete
  // paragraph list of each section. It must also come before add_start, which looks for the first
  // procedure that is not declarative.
  for (const std::string& name : declaratives)
    reach.add_declarative(name);
  for (const FlowEdge& edge : start_edges)
    reach.add_root_edge(edge);
  for (const FlowEdge& edge : root_edges) {
    // An ALTER names the paragraph whose GO TO it changes: that link holds from its source.
    if (edge.edge_type == FlowEdgeType::ALTER) {
      reach.add_edge(edge);
    } else {
      reach.add_root_edge(edge);
    }
  }
  for (const FlowEdge& edge : section_edges)
    reach.add_edge(edge);
  // Also applies when no leading paragraph was found: the program then starts at its first
  // procedure outside DECLARATIVES.
  if (!start_ends) reach.add_start();
}

}  // namespace

ProgramFlowReport ProgramFlowAnalyzer::analyze(const models::CobolProgram& program) const {
  OSTREVAN_PROFILE_FUNCTION();
  return run(program, false, {});
}

// Takes the same path as analyze, with the scanner switched to reachability only and the visitor
// handed on to the collection of entry points.
ProgramFlowReport ProgramFlowAnalyzer::analyze_reachability(
    const models::CobolProgram& program,
    const std::function<void(const models::ASTNode&)>& also_visit) const {
  OSTREVAN_PROFILE_FUNCTION();
  return run(program, true, also_visit);
}

ProgramFlowReport ProgramFlowAnalyzer::run(
    const models::CobolProgram& program, bool reachability_only,
    const std::function<void(const models::ASTNode&)>& also_visit) const {
  FlowCollections c;
  // The collector and the scanner fill the members of `c`, so `c` has to stay in place until the
  // scan is over.
  EdgeCollector collector(c.edges, c.ordered_procedures, c.external_calls, c.program_cancellations);
  ProcedureScanner scanner(c.nodes, c.ordered_procedures, c.edges, c.entry_points, c.exit_points,
                           c.branch_nodes, collector, c.terminating_paragraphs);
  scanner.set_reachability_only(reachability_only);
  const models::CobolDivision* division = program.procedure_division.get();
  if (division) {
    scanner.collect_procedures(*division);
    scanner.scan_statements(*division);
  }
  scanner.collect_entry_points(program, also_visit);

  // Built only now because its tables take their size from the finished list of procedures.
  Reachability reach(c.ordered_procedures);
  for (const std::string& name : c.terminating_paragraphs)
    reach.set_terminating(name);
  for (const FlowEdge& edge : c.edges) {
    // ALTER edges leave the altered paragraph; all others leave the procedure under scan.
    reach.add_edge(edge);
  }
  if (division) {
    add_unscanned(*division, reach, c);
  } else {
    reach.add_start();
  }
  // An entry point starts in sequence, so control may fall from it into the procedures that
  // follow.
  for (const std::string& name : c.entry_points)
    reach.add_root(name);

  // This has to follow add_unscanned, which can still mark sections as terminating. For A, B and C
  // with B terminating, the only edge added is A to B. Writing the bound as p + 1 keeps an empty
  // list from wrapping around.
  for (std::size_t p = 0; p + 1 < c.ordered_procedures.size(); ++p) {
    if (!reach.falls_through(p)) continue;
    const std::string& next = c.ordered_procedures[p + 1];
    const FlowNodePtr next_node = c.nodes.get(next);
    // The edge carries the location of the procedure fallen into, or an empty one when that name
    // has no node.
    c.edges.emplace_back(c.ordered_procedures[p], next, FlowEdgeType::FALL_THROUGH,
                         next_node ? next_node->location : Location());
  }

  ProgramFlowReport report;
  // The model refers to c.ordered_procedures, so the unreached names must be taken before `c` is
  // moved away below.
  report.unreachable_nodes = reach.unreached();
  report.program_name = program.program_name;
  static_cast<FlowCollections&>(report) = std::move(c);
  return report;
}

Json ProgramFlowReport::summary() const {
  // The enum values serve as indexes, so they must run from 0 to kFlowEdgeTypeCount - 1.
  std::vector<std::int64_t> by_type(kFlowEdgeTypeCount, 0);
  for (const FlowEdge& edge : edges)
    ++by_type[static_cast<std::size_t>(edge.edge_type)];
  Json types_json = Json::object();
  for (FlowEdgeType type : all_flow_edge_types()) {
    const std::int64_t count = by_type[static_cast<std::size_t>(type)];
    // Types without edges are left out, and the others appear in the order of
    // all_flow_edge_types(), not in the order the edges were found.
    if (count > 0) types_json[std::string(to_string(type))] = count;
  }
  return {{"nodes", nodes.size()},
          {"edges", edges.size()},
          {"edges_by_type", std::move(types_json)},
          {"branch_nodes", branch_nodes.size()},
          {"entry_points", entry_points.size()},
          {"exit_points", exit_points.size()},
          {"unreachable", unreachable_nodes.size()}};
}

Json ProgramFlowReport::to_dict() const {
  // A keyed insert into ordered_json scans the keys already there, so adding nodes that way would
  // take time growing with the square of their number.
  Json nodes_json = Json::object();
  // Names are unique in the node map, so each goes at the end without a search.
  auto& members = nodes_json.get_ref<Json::object_t&>();
  members.reserve(nodes.size());
  for (const FlowNodePtr& node : nodes)
    members.emplace_back(node->name, node->to_dict());
  Json edges_json = Json::array();
  // Reserving through the underlying array avoids repeated reallocation while the edges are
  // appended.
  edges_json.get_ref<Json::array_t&>().reserve(edges.size());
  for (const FlowEdge& edge : edges)
    edges_json.push_back(edge.to_dict());
  Json branches_json = Json::array();
  for (const BranchNodePtr& branch : branch_nodes)
    branches_json.push_back(branch->to_dict());
  Json out = Json::object();
  out["program_name"] = program_name ? Json(*program_name) : Json(nullptr);
  out["nodes"] = std::move(nodes_json);
  out["ordered_procedures"] = ordered_procedures;
  out["edges"] = std::move(edges_json);
  out["entry_points"] = entry_points;
  out["exit_points"] = exit_points;
  out["branch_nodes"] = std::move(branches_json);
  out["terminating_paragraphs"] = terminating_paragraphs;
  out["external_calls"] = external_calls;
  out["program_cancellations"] = program_cancellations;
  out["unreachable_nodes"] = unreachable_nodes;
  // The counts come from the same collections written above, so they agree with the lists in this
  // dictionary.
  out["summary"] = summary();
  return out;
}

}  // namespace ostrevan::analysis::program_flow
