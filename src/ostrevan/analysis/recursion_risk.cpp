/*
 * Finds the ways a program can re-enter its own procedures and rates how likely each is to end.
 * analyze turns procedure names into positions and sorts the flow edges into two graphs, one for
 * PERFORM transfers and one for jumps. Each graph collects its edges first and is then packed by
 * finish(), which has to run before cycles() searches it for strongly connected components.
 * Self-CALLs need no graph and are read straight from the edge list afterwards. Because nodes are
 * positions in ordered_procedures, ascending order inside a component is also the order of that
 * list.
 */
#include "ostrevan/analysis/recursion_risk.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/name_index.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::recursion_risk {

namespace flow = program_flow;

namespace {

// Tarjan's algorithm on an explicit stack over nodes 0..n-1 (`adjacency[v]` lists the targets of
// v): hands `emit` each strongly connected component, its nodes in ascending order, as it
// completes.
template <class Adjacency, class Emit>
void for_each_component(const Adjacency& adjacency, Emit&& emit) {
  // Visit numbers stay below n, so the largest value can't be mistaken for one. Every target must
  // be below n too, since it indexes these arrays unchecked.
  constexpr std::size_t kUnvisited = std::numeric_limits<std::size_t>::max();
  const std::size_t n = adjacency.size();
  std::vector<std::size_t> index(n, kUnvisited);
  std::vector<std::size_t> low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, next edge
  std::vector<std::size_t> component;
  std::size_t counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kUnvisited) continue;
    calls.push_back({root, 0});
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!calls.empty()) {
      // These are references into `calls`, so the push_back below may invalidate them. That is why
      // the edge position is advanced before the push and neither name is used after it.
      auto& [v, next] = calls.back();
      if (next < adjacency[v].size()) {
        const std::size_t w = adjacency[v][next++];
        if (index[w] == kUnvisited) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = true;
          // Enters w the way a recursive call would; the frame of v resumes later at its next
          // edge.
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          // A visited node that has left the stack belongs to a finished component and can't reach
          // v, so it must not lower v's value.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Copied because pop_back destroys the frame that v refers to.
      const std::size_t finished = v;
      calls.pop_back();
      // The return step of the recursion: the parent can reach whatever the finished child
      // reaches.
      if (!calls.empty())
        low[calls.back().first] = std::min(low[calls.back().first], low[finished]);
      // Equality marks the first visited node of a component, and everything above it on the stack
      // belongs to it. With edges 0->1, 1->2 and 2->1, node 2 finishes with low 1 against index 2
      // and stays; node 1 then pops {1, 2}, and node 0 comes out alone.
      if (low[finished] != index[finished]) continue;
      component.clear();
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        component.push_back(w);
      } while (w != finished);
      std::sort(component.begin(), component.end());
      emit(component);
    }
  }
}

// Expects non-empty components sorted inside, so that front() is the smallest node. Components
// share no node, so no two compare equal.
void sort_by_first_node(std::vector<std::vector<std::size_t>>& components) {
  std::sort(components.begin(), components.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
}

// The targets of each node in one array, in the order they were added.
class Adjacency {
 public:
  explicit Adjacency(std::size_t n) : offsets_(n + 1, 0) {}

  std::size_t size() const { return offsets_.size() - 1; }
  // The view points into targets_ and is valid until the next assign; a node without edges gives
  // an empty one.
  std::span<const std::size_t> operator[](std::size_t v) const {
    return {targets_.data() + offsets_[v], offsets_[v + 1] - offsets_[v]};
  }

  // Counts then places the (from, to) pairs.
  void assign(const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
    // For three nodes and the pairs (0,2), (2,1), (0,1), the counts make offsets_ 0,2,0,1, the
    // running sum turns that into 0,2,2,3, and the targets become 2,1,1. The counts are added to
    // what offsets_ holds, so assign works only once per object.
    for (const auto& [from, to] : edges)
      ++offsets_[from + 1];
    for (std::size_t v = 0; v < size(); ++v)
      offsets_[v + 1] += offsets_[v];
    targets_.resize(edges.size());
    // One write cursor per node, starting at its first slot; offsets_ itself must stay unchanged
    // for the lookups.
    std::vector<std::size_t> next(offsets_.begin(), offsets_.end() - 1);
    for (const auto& [from, to] : edges)
      targets_[next[from]++] = to;
  }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> targets_;
};

}  // namespace

namespace detail {

std::vector<std::vector<std::size_t>> strongly_connected_components(
    const std::vector<std::vector<std::size_t>>& adjacency) {
  std::vector<std::vector<std::size_t>> components;
  for_each_component(adjacency, [&components](const std::vector<std::size_t>& component) {
    components.push_back(component);
  });
  sort_by_first_node(components);
  return components;
}

}  // namespace detail

namespace {

// The procedures of the flow graph by position, with the edges of one mechanism.
struct Graph {
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  Adjacency adjacency;
  // Needed because the component search also emits each node that lies on no cycle as a component
  // of one; only this flag tells a self-transfer from that.
  std::vector<bool> self_loop;
  std::vector<bool> leaves;  // a transfer of the mechanism goes outside the program's procedures

  explicit Graph(std::size_t n) : adjacency(n), self_loop(n, false), leaves(n, false) {}

  void add(std::size_t from, std::size_t to) {
    if (from == to) self_loop[from] = true;
    edges.emplace_back(from, to);
  }
  // Builds the adjacency from the edges added.
  void finish() { adjacency.assign(edges); }

  // The components of two or more procedures, or of one that reaches itself, in order of their
  // first procedure.
  std::vector<std::vector<std::size_t>> cycles() const {
    std::vector<std::vector<std::size_t>> out;
    for_each_component(adjacency, [&](const std::vector<std::size_t>& component) {
      if (component.size() >= 2 || self_loop[component.front()]) out.push_back(component);
    });
    sort_by_first_node(out);
    return out;
  }
};

// Looks only for the presence of a decision or an exit, not at whether its condition can ever
// hold.
bool can_end(const flow::FlowNode& node, const flow::ProgramFlowReport& report) {
  return node.if_count + node.evaluate_count + node.search_count > 0 ||
         report.exit_points.count(node.name) != 0;
}

}  // namespace

Json RecursionRisk::to_dict() const {
  return {{"severity", severity}, {"mechanism", mechanism}, {"procedures", procedures}};
}

Json RecursionRiskReport::to_dict() const {
  Json records = Json::array();
  std::int64_t high = 0;
  Json by_mechanism = Json::object();
  for (const RecursionRisk& risk : risks) {
    records.push_back(risk.to_dict());
    if (risk.severity == "HIGH") ++high;
    // A mechanism seen for the first time starts from 0, so those without a risk have no key.
    by_mechanism[risk.mechanism] = by_mechanism.value(risk.mechanism, 0) + 1;
  }
  return {{"program_name", program_name ? Json(*program_name) : Json(nullptr)},
          {"risks", std::move(records)},
          {"summary", {{"total", risks.size()}, {"high", high}, {"by_mechanism", by_mechanism}}}};
}

RecursionRiskReport RecursionRiskAnalyzer::analyze(
    const models::CobolProgram& program, const flow::ProgramFlowReport* flow_report) const {
  OSTREVAN_PROFILE_FUNCTION();
  std::optional<flow::ProgramFlowReport> own;
  // `own` keeps the computed report alive until the function returns, as `report` and `names`
  // refer into it.
  if (!flow_report) flow_report = &own.emplace(flow::ProgramFlowAnalyzer().analyze(program));
  const flow::ProgramFlowReport& report = *flow_report;
  const std::vector<std::string>& names = report.ordered_procedures;
  const flow::NamePositions position(names);
  auto at = [&](std::string_view name) { return position.find(name); };

  Graph performs(names.size());
  Graph jumps(names.size());
  for (const flow::FlowEdge& edge : report.edges) {
    const bool is_perform = flow::PERFORM_EDGE_TYPES.contains(edge.edge_type);
    const bool is_jump = flow::GOTO_EDGE_TYPES.contains(edge.edge_type) ||
                         edge.edge_type == flow::FlowEdgeType::FALL_THROUGH;
    if (!is_perform && !is_jump) continue;
    const std::optional<std::size_t> from = at(edge.source);
    // An edge whose source is not a listed procedure has no node to start from and is dropped with
    // its range members.
    if (!from) continue;
    Graph& graph = is_perform ? performs : jumps;
    const std::optional<std::size_t> to = at(edge.target);
    if (to) {
      graph.add(*from, *to);
    } else {
      graph.leaves[*from] = true;
    }
    // A member equal to the target only adds a parallel edge, which changes no component.
    for (const std::string& member : edge.range_members) {
      if (const std::optional<std::size_t> m = at(member)) graph.add(*from, *m);
    }
  }
  // Performing a section performs its paragraphs.
  if (const auto& division = program.procedure_division) {
    // Without these edges a paragraph that performs its own section would go unseen: with P inside
    // S, the edge P->S closes a cycle only through S->P. Names are upper-cased to match the
    // procedure list.
    for (const auto& section : division->sections()) {
      const std::optional<std::size_t> s = at(core::text::upper(section->section_name));
      if (!s || section->section_name.empty()) continue;
      for (const auto& paragraph : section->paragraphs) {
        if (!flow::is_valid_procedure_name(paragraph->paragraph_name)) continue;
        if (const std::optional<std::size_t> p = at(core::text::upper(paragraph->paragraph_name)))
          performs.add(*s, *p);
      }
    }
  }

  RecursionRiskReport out;
  out.program_name = program.program_name;
  auto add_cycles = [&](const Graph& graph, const std::string& mechanism,
                        const std::string& escapable) {
    for (const auto& component : graph.cycles()) {
      // One procedure with a way out is enough to lower the severity of the whole component.
      bool ends = false;
      for (std::size_t p : component) {
        const flow::FlowNodePtr node = report.nodes.get(names[p]);
        if ((node && can_end(*node, report)) || graph.leaves[p]) ends = true;
        // A jump out of the loop abandons it, so A->B->A with a fall-through from B to C is rated
        // LOW. A PERFORM of an outside procedure comes back to the cycle, so such edges don't
        // count there. The binary search relies on the component being sorted.
        if (mechanism == "GOTO") {
          for (std::size_t target : graph.adjacency[p]) {
            if (!std::binary_search(component.begin(), component.end(), target)) ends = true;
          }
        }
      }
      RecursionRisk risk{ends ? escapable : "HIGH", mechanism, {}};
      for (std::size_t p : component)
        risk.procedures.push_back(names[p]);
      out.risks.push_back(std::move(risk));
    }
  };
  // Both graphs are packed only now, after the section edges have been added; an edge added later
  // would not reach the search.
  performs.finish();
  jumps.finish();
  add_cycles(performs, "PERFORM", "MEDIUM");
  add_cycles(jumps, "GOTO", "LOW");

  if (program.program_name) {
    // Brings the program name to a bare upper-case form, 'prog1' becoming PROG1, before it is
    // compared exactly with the edge targets.
    const std::string self = core::text::upper(core::text::strip(*program.program_name, "'\""));
    RecursionRisk risk{"HIGH", "CALL", {}};
    for (const flow::FlowEdge& edge : report.edges) {
      if (edge.edge_type != flow::FlowEdgeType::CALL &&
          edge.edge_type != flow::FlowEdgeType::CALL_DYNAMIC)
        continue;
      if (edge.target != self) continue;
      // A procedure that makes several such calls is listed once, and all of them share a single
      // risk.
      if (std::find(risk.procedures.begin(), risk.procedures.end(), edge.source) ==
          risk.procedures.end())
        risk.procedures.push_back(edge.source);
    }
    if (!risk.procedures.empty()) out.risks.push_back(std::move(risk));
  }
  return out;
}

}  // namespace ostrevan::analysis::recursion_risk
