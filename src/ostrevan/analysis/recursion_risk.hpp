#pragma once

// Recursion risks of a program, from its flow graph.
//
// Mechanisms:
//   "PERFORM": a cycle of PERFORMs (SORT and MERGE procedures, THRU range members and the
//     paragraphs of a performed section included): a strongly connected component of two or more
//     procedures, or one that performs itself. Severity "HIGH" when no procedure of the cycle
//     holds a decision (IF, EVALUATE, SEARCH) or an exit (STOP RUN, GOBACK, EXIT PROGRAM), so
//     nothing can end it; "MEDIUM" otherwise.
//   "GOTO": a loop of GO TO, GO TO ... DEPENDING ON, ALTER and fall-through transfers: a strongly
//     connected component of two or more procedures, or one that goes to itself. Severity "HIGH"
//     when no procedure of the loop holds a decision or an exit and no such transfer leaves the
//     loop; "LOW" otherwise (a GO TO loop with an exit test is the usual idiom).
//   "CALL": a CALL of the program's own name; severity "HIGH"; the procedures that make it.
// Components are found with Tarjan's algorithm on an explicit stack. Risks are listed PERFORM
// cycles first, then GO TO loops, then self-CALLs, each kind in order of its first procedure;
// the procedures of a risk are in source order.

#include <optional>
#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::recursion_risk {

using program_flow::Json;

struct RecursionRisk {
  std::string severity;
  std::string mechanism;
  std::vector<std::string> procedures;

  Json to_dict() const;
};

struct RecursionRiskReport {
  std::optional<std::string> program_name;
  std::vector<RecursionRisk> risks;

  // {"program_name", "risks", "summary": {"total", "high", "by_mechanism"}}.
  Json to_dict() const;
};

class RecursionRiskAnalyzer {
 public:
  // Uses `flow_report` when given (it must be the report of `program`), else runs the flow
  // analysis itself.
  RecursionRiskReport analyze(const models::CobolProgram& program,
                              const program_flow::ProgramFlowReport* flow_report = nullptr) const;
};

namespace detail {
// The strongly connected components of a graph over nodes 0..n-1 given by adjacency lists, each
// component's nodes in ascending order, components in order of their smallest node. Iterative.
std::vector<std::vector<std::size_t>> strongly_connected_components(
    const std::vector<std::vector<std::size_t>>& adjacency);
}  // namespace detail

}  // namespace ostrevan::analysis::recursion_risk
