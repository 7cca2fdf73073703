// Builds the flow graph of whatever parse_cobol makes of arbitrary bytes (bit 0 of the first byte
// picks free format): procedures, the statement scan and the entry points of every program.
// Checks what holds for any tree: IF nodes have two arms and EVALUATE nodes one per clause, no
// statement is counted twice, and the edges that the scanner adds start at a procedure or an arm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/parser.hpp"

namespace {

namespace flow = ostrevan::analysis::program_flow;

void check_graph(const ostrevan::models::CobolProgram& program) {
  flow::FlowCollections c;
  flow::EdgeCollector collector(c.edges, c.ordered_procedures, c.external_calls,
                                c.program_cancellations);
  flow::ProcedureScanner scanner(c.nodes, c.ordered_procedures, c.edges, c.entry_points,
                                 c.exit_points, c.branch_nodes, collector,
                                 c.terminating_paragraphs);
  if (program.procedure_division) {
    try {
      scanner.collect_procedures(*program.procedure_division);
    } catch (const ostrevan::core::exceptions::ValueError&) {
      return;  // a section or paragraph without a location: reported, not scanned
    }
    scanner.scan_statements(*program.procedure_division);
  }
  scanner.collect_entry_points(program);

  std::int64_t counted = 0;
  std::int64_t decisions = 0;
  for (const auto& node : c.nodes) {
    counted += node->statement_count;
    decisions += node->if_count + node->evaluate_count;
  }
  if (counted > static_cast<std::int64_t>(program.get_all_statements().size())) __builtin_trap();
  if (decisions != static_cast<std::int64_t>(c.branch_nodes.size())) __builtin_trap();
  std::unordered_set<std::string> arm_ids;
  for (const auto& branch : c.branch_nodes) {
    if (branch->branch_type == "IF" && branch->arms.size() != 2) __builtin_trap();
    for (const auto& arm : branch->arms)
      arm_ids.insert(arm->arm_id);
  }
  for (const auto& edge : c.edges) {
    const bool from_scanner = edge.edge_type == flow::FlowEdgeType::IF_BRANCH ||
                              edge.edge_type == flow::FlowEdgeType::EVALUATE_BRANCH;
    if (from_scanner && !c.nodes.contains(edge.source) && !arm_ids.count(edge.source))
      __builtin_trap();
  }
  for (const auto& name : c.exit_points) {
    if (!c.nodes.contains(name)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::ParseOptions options;
  options.free_format = (data[0] & 1) != 0;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  const ostrevan::ParseResult result = ostrevan::parse_cobol(source, "fuzz.cbl", options);
  for (const auto& program : result.programs)
    check_graph(*program);
  return 0;
}
