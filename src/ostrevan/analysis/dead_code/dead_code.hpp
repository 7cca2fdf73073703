#pragma once

// Dead procedures: sections and paragraphs that no statement names and that control can never
// fall into. The names and the universe are those of the program-flow graph (upper-cased flow
// node names, one per section and paragraph, in source order); `total_procedures` counts them.
//
// A false "dead" costs far more than a missed one, so every rule errs towards "live".
// A procedure is live when any of these holds:
//   - it is the first procedure, or a paragraph holding an ENTRY statement;
//   - any statement anywhere in the PROCEDURE DIVISION names it as the target of PERFORM,
//     PERFORM ... THRU (every member of the range counts), GO TO, GO TO ... DEPENDING ON,
//     SORT INPUT/OUTPUT PROCEDURE, MERGE OUTPUT PROCEDURE, or as either paragraph of an ALTER,
//     or names it in USE FOR DEBUGGING. Statements of dead procedures count, and so do those of
//     the paragraphs the flow scan skips (the statements before the first paragraph header of
//     the division or of a section, and paragraphs named ".");
//   - it is a paragraph of a section that is live by the rule above (a performed section runs
//     its paragraphs), or of a declarative section (one holding a USE statement);
//   - it is a section one of whose paragraphs is live;
//   - control falls into it: it follows, in source order, a procedure that control enters as a
//     chain (the first procedure, an ENTRY paragraph, a GO TO or ALTER target, a declarative
//     paragraph, or a procedure reached so itself) and that does not end in an unconditional
//     transfer. Only GOBACK, STOP RUN and GO TO with a single target among a paragraph's own
//     statements (not nested in a conditional) count as such a transfer; EXIT PROGRAM does not,
//     since in a program that was not called it carries on. A procedure that is only performed
//     returns to its PERFORM at its end and falls into nothing.
// On top of these rules, a procedure is dead only when the program-flow analysis reports it
// unreachable: dead is a subset of unreachable by construction, and "dead" is the stronger claim
// (not even named anywhere). A qualified name ("P OF S") counts for P.
// Limits: procedure names built at run time do not exist in COBOL, but a statement whose verb
// has no parser is passed over by the parse, and a procedure named only there is reported.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/program_flow/models.hpp"
#include "ostrevan/analysis/program_flow/paragraph_threads.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::dead_code {

struct DeadCodeItem {
  // The flow node's name (upper-cased).
  std::string name;
  // "SECTION" or "PARAGRAPH".
  std::string procedure_type;
  program_flow::Location location;

  // {"name", "type", "location" (null when unknown), "reason": "unreferenced"}.
  nlohmann::ordered_json to_dict() const;
};

struct DeadCodeResult {
  // In source order.
  std::vector<DeadCodeItem> dead_items;
  // The number of flow nodes (sections and paragraphs).
  std::int64_t total_procedures = 0;

  // {"total_procedures", "dead_count", "dead_items"}.
  nlohmann::ordered_json to_dict() const;
};

class DeadCodeAnalyzer {
 public:
  // The walk reads little per statement: threads pay off only on large programs.
  static constexpr program_flow::ParagraphThreads DEFAULT_THREADS{0, 4096, 256};

  DeadCodeAnalyzer() = default;
  // Walks the statements on threads as `threads` says, when given a flow report.
  explicit DeadCodeAnalyzer(const program_flow::ParagraphThreads& threads) : threads_(threads) {}

  // Errors of the tree (a section without location) reach the caller unchanged. `flow_report`,
  // when given, is the program's flow analysis, which is then not made again.
  DeadCodeResult analyze(const models::CobolProgram& ast,
                         const program_flow::ProgramFlowReport* flow_report = nullptr) const;

 private:
  program_flow::ParagraphThreads threads_ = DEFAULT_THREADS;
};

}  // namespace ostrevan::analysis::dead_code
