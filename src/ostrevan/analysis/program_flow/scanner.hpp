#pragma once

// The procedure scanner: walks the PROCEDURE DIVISION of one parsed program and fills the
// collections of one flow analysis: a flow node per section and paragraph, the procedure names
// in source order, per-node statement metrics and decision records, branch nodes with their
// arms, the IF and EVALUATE edges (the edge collector adds every other edge), entry points, exit
// points and terminating paragraphs.
//
// Order: the paragraphs of the sections are scanned first, section by section, then the
// paragraphs outside any section; this order, not the source order of the procedure names,
// decides the order of edges and branch nodes and the numbering of decisions, which runs on
// across paragraphs. Within a paragraph the statements are visited depth first in source
// order, each statement before the statements nested in it, on an explicit work stack: no
// nesting depth grows the call stack. Paragraphs named "" (the statements before the first
// paragraph header) or "." are not scanned.
//
// Branch node ids: PROC__IF_n and PROC__EVAL_n (n the decision number, PROC the paragraph under
// scan); arm ids append __THEN, __ELSE, __WHEN_k (k from 1) or __WHEN_OTHER.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/models.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::program_flow {

// The members through which a statement may hold the body of one of its conditional clauses, in
// the order the scan visits them.
inline constexpr std::array<std::string_view, 10> CLAUSE_BODY_ATTRS = {
    "at_end_clause", "not_at_end_clause", "invalid_key_clause", "not_invalid_key_clause",
    "at_eop_clause", "not_at_eop_clause", "on_size_error",      "not_on_size_error",
    "on_overflow",   "not_on_overflow",
};

// False for "" and "."; true for every other paragraph name.
bool is_valid_procedure_name(std::string_view name);

// Keeps references to the collections it fills (and to the collector); they must outlive it.
// Calling order: collect_procedures, then scan_statements; collect_entry_points at any time.
class ProcedureScanner {
 public:
  ProcedureScanner(FlowNodeMap& nodes, std::vector<std::string>& ordered_procedures,
                   std::vector<FlowEdge>& edges, std::vector<std::string>& entry_points,
                   std::set<std::string>& exit_points, std::vector<BranchNodePtr>& branch_nodes,
                   EdgeCollector& collector, std::set<std::string>& terminating_paragraphs);
  ~ProcedureScanner();
  ProcedureScanner(const ProcedureScanner&) = delete;
  ProcedureScanner& operator=(const ProcedureScanner&) = delete;

  // A node per named section and per valid paragraph name, in source-line order of the
  // sections and top-level paragraphs (a section before a paragraph on the same line), each
  // section followed by its paragraphs; names upper-cased, the first occurrence of a name wins.
  // Throws exceptions::ValueError for a section or top-level paragraph without a location.
  void collect_procedures(const models::CobolDivision& proc_division);

  // Scans every valid paragraph whose name has a flow node.
  void scan_statements(const models::CobolDivision& proc_division);

  // Records the paragraph that holds each ENTRY statement naming an entry, once. Walks every
  // statement of the PROCEDURE DIVISION in the order of models::for_each_statement and hands
  // each to `also_visit` too, when given.
  void collect_entry_points(const models::CobolProgram& ast,
                            const std::function<void(const models::ASTNode&)>& also_visit = {});

  // Sets the node's exit statement unless one is already recorded.
  static void _record_exit_statement(FlowNode& node, const std::string& kind,
                                     const Location& location);

  // True for a statement that always transfers control away: GOBACK, STOP RUN, EXIT PROGRAM and
  // a GO TO with one target; never looks into nested statements.
  static bool _is_terminator(const models::ASTNode* stmt);

  // Scans one paragraph under the name in current_procedure(); nothing when that name has no
  // flow node. Marks the paragraph terminating when one of its own statements is a terminator.
  void _scan_paragraph_statements(const models::CobolParagraph& para);

  // The upper-cased name of the paragraph being scanned, or last scanned.
  const std::optional<std::string>& current_procedure() const { return _current_procedure; }
  void set_current_procedure(std::optional<std::string> name) {
    _current_procedure = std::move(name);
  }
  // The number of IF and EVALUATE decisions met so far.
  std::int64_t branch_seq() const { return _branch_seq; }

  // From now on scan_statements visits the same statements but records only what reachability
  // needs: the nodes, terminating paragraphs, and the edges of PERFORM, GO TO, SORT, MERGE and
  // ALTER. The nodes' statement metrics, decisions and exit statements are then not to be read;
  // no exit points, branch nodes, calls or cancellations are recorded.
  void set_reachability_only(bool only) { _reachability_only = only; }

 private:
  struct ParagraphScan;
  // The work stack and visited set, kept from one paragraph to the next.
  struct Scratch;
  enum class Row : std::uint8_t;

  // The dispatch row of the statement's class.
  static Row row_of(const models::ASTNode& stmt);

  void add_paragraph_node(const models::CobolParagraph& para);
  void scan_paragraph(const models::CobolParagraph& para);

  FlowNodeMap& _nodes;
  std::vector<std::string>& _ordered_procedures;
  std::vector<FlowEdge>& _edges;
  std::vector<std::string>& _entry_points;
  std::set<std::string>& _exit_points;
  std::vector<BranchNodePtr>& _branch_nodes;
  EdgeCollector& _collector;
  std::set<std::string>& _terminating_paragraphs;
  std::optional<std::string> _current_procedure;
  std::int64_t _branch_seq = 0;
  bool _reachability_only = false;
  std::unique_ptr<Scratch> _scratch;
};

}  // namespace ostrevan::analysis::program_flow
