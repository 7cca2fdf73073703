#pragma once

// The program-flow analyzer: runs the edge collector and the procedure scanner over one parsed
// program, adds fall-through edges and decides which procedures no path reaches.
//
// Fall-through: for each two procedures P, Q that follow each other in source order, an edge
// P -> Q of type FALL_THROUGH unless P ends unconditionally (a terminating paragraph, or a section
// whose statements before its first paragraph include a terminator). These edges come after the
// scanned ones; the scanned edge list is left as the scan made it.
//
// Reachability is conservative: a procedure is reported unreachable only when no path can
// reach it. A procedure is reached either in sequence (control arrives at its start and, unless
// it ends unconditionally, falls into the next procedure) or performed (it runs and control
// returns). Starting points, all reached in sequence:
//   - the program start: the statements before the first paragraph header, which then fall into
//     the first procedure outside DECLARATIVES unless they end unconditionally (with no such
//     statements, that procedure itself);
//   - every paragraph that holds an ENTRY statement;
//   - every section of DECLARATIVES (a section whose leading statements include USE), which the
//     run-time system enters;
// and the references made by statements the scan does not cover (the statements of a paragraph
// named "." and those before the first paragraph of a section without a name), as if each of
// them were a starting point.
// From a reached procedure: PERFORM and SORT/MERGE procedures are reached performed, every
// member of a THRU range included, and every paragraph of a section reached performed; GO TO,
// GO TO ... DEPENDING ON and ALTER targets are reached in sequence (an ALTER makes the altered
// paragraph's GO TO lead to its new target). A section's statements before its first paragraph
// count as the section's own. CALL targets and names that are no procedure of the program are
// ignored. Nested programs are analyzed on their own: only the program's own PROCEDURE DIVISION is
// read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/models.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::program_flow {

// The flow graph of one program: the collections the scan filled (`edges` holds the scanned edges
// in scan order, then the fall-through edges in source order), the program's name and the
// procedures no path reaches.
struct ProgramFlowReport : FlowCollections {
  std::optional<std::string> program_name;
  // Procedures no path reaches, in source order.
  std::vector<std::string> unreachable_nodes;

  // Every collection; "nodes" maps each name to its node's dictionary, in source order;
  // "summary" counts nodes, edges (also by type), branch nodes, entry, exit and unreachable
  // procedures.
  Json to_dict() const;
  // The "summary" of to_dict alone.
  Json summary() const;
};

class ProgramFlowAnalyzer {
 public:
  ProgramFlowReport analyze(const models::CobolProgram& program) const;

  // The same procedures, entry points and unreachable procedures as analyze, for readers that
  // need no more: nodes carry their names, types and locations (their statement metrics,
  // decisions and exit statements are not to be read), and `edges` holds only the transfers to
  // procedures; branch nodes, exit points, calls and cancellations stay empty. The analysis walks
  // every statement of the PROCEDURE DIVISION once in the order of models::for_each_statement;
  // `also_visit`, when given, sees each of them on that walk.
  ProgramFlowReport analyze_reachability(
      const models::CobolProgram& program,
      const std::function<void(const models::ASTNode&)>& also_visit = {}) const;

 private:
  ProgramFlowReport run(const models::CobolProgram& program, bool reachability_only,
                        const std::function<void(const models::ASTNode&)>& also_visit) const;
};

}  // namespace ostrevan::analysis::program_flow
