// The flow graph of a parsed paragraph, compared as JSON text.
#include <gtest/gtest.h>

#include <string>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::flow_trees {
namespace {

constexpr std::string_view kSource = R"(       IDENTIFICATION DIVISION.
       PROGRAM-ID. GOLDEN.
       PROCEDURE DIVISION.
       MAIN-PARA.
           IF A > B PERFORM P1 ELSE GO TO P2 END-IF.
           EVALUATE X WHEN 1 PERFORM P3
                      WHEN OTHER CALL 'SUB1' END-EVALUATE.
           STOP RUN.
)";

// One line of JSON text per record of the graph.
Names graph_lines(const Flow& f) {
  Names out;
  // Edges keep the order in which the scanner added them, so the comparison also fixes the order
  // of the walk.
  for (const auto& edge : f.c.edges)
    out.push_back(core::json::dumps(edge.to_dict()));
  // A branch record holds its arms inline, so an arm gets no line of its own.
  for (const auto& branch : f.c.branch_nodes)
    out.push_back(core::json::dumps(branch->to_dict()));
  // P1, P2 and P3 are targets with no paragraph in the source, so they appear in edges but get no
  // node; MAIN-PARA is the one node here.
  for (const auto& node : f.c.nodes)
    out.push_back(core::json::dumps(node->to_dict()));
  // The three name lists share one record, so an empty list still shows up as [] instead of
  // vanishing from the output.
  out.push_back(core::json::dumps(flow::Json{{"exit_points", f.c.exit_points},
                                             {"terminating", f.c.terminating_paragraphs},
                                             {"entry_points", f.c.entry_points}}));
  // External calls are already JSON values and need no to_dict step.
  for (const auto& call : f.c.external_calls)
    out.push_back(core::json::dumps(call));
  return out;
}

// Edges, branch nodes with their arms, the flow node with its decisions and exit statement, exit
// points, terminating paragraphs and the external call.
TEST(ScannerGolden, ParsedParagraph) {
  const ParseResult parsed = parse_cobol(kSource, "golden.cbl");
  // ASSERT leaves the test at once, so the dereference of procedure_division below is not reached
  // when the parser yields none.
  ASSERT_TRUE(parsed.program->procedure_division);
  // The branch numbering lives in the Flow, so a new one starts again at 1.
  Flow f;
  f.run(*parsed.program->procedure_division);
  // Entry points are gathered from the program, not from the division, in a call of their own. The
  // source has no ENTRY statement, so the expected list is empty.
  f.scanner.collect_entry_points(*parsed.program);
  EXPECT_EQ(
      graph_lines(f),
      (Names{
          R"({"source": "MAIN-PARA", "target": "MAIN-PARA__IF_1", "edge_type": "IF_BRANCH", )"
          R"("location": {"line": 5, "column": 12}, "condition": null, "is_loop": false, )"
          R"("perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA__IF_1", "target": "MAIN-PARA__IF_1__THEN", )"
          R"("edge_type": "IF_THEN", "location": {"line": 5, "column": 12}, "condition": null, )"
          R"("is_loop": false, "perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA__IF_1", "target": "MAIN-PARA__IF_1__ELSE", )"
          R"("edge_type": "IF_ELSE", "location": {"line": 5, "column": 12}, "condition": null, )"
          R"("is_loop": false, "perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA", "target": "P1", "edge_type": "PERFORM", )"
          R"("location": {"line": 5, "column": 21}, "condition": null, "is_loop": false, )"
          R"("perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA", "target": "P2", "edge_type": "GOTO", )"
          R"("location": {"line": 5, "column": 37}, "condition": null, "is_loop": false, )"
          R"("perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA", "target": "MAIN-PARA__EVAL_2", )"
          R"("edge_type": "EVALUATE_BRANCH", "location": {"line": 6, "column": 12}, )"
          R"("condition": null, "is_loop": false, "perform_type": null, "thru_target": null, )"
          R"("range_members": []})",
          R"({"source": "MAIN-PARA__EVAL_2", "target": "MAIN-PARA__EVAL_2__WHEN_1", )"
          R"("edge_type": "EVALUATE_WHEN", "location": {"line": 6, "column": 12}, )"
          R"("condition": "WHEN 1", "is_loop": false, "perform_type": null, "thru_target": null, )"
          R"("range_members": []})",
          R"({"source": "MAIN-PARA", "target": "P3", "edge_type": "PERFORM", )"
          R"("location": {"line": 6, "column": 30}, "condition": null, "is_loop": false, )"
          R"("perform_type": null, "thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA__EVAL_2", "target": "MAIN-PARA__EVAL_2__WHEN_OTHER", )"
          R"("edge_type": "EVALUATE_WHEN_OTHER", "location": {"line": 6, "column": 12}, )"
          R"("condition": "WHEN OTHER", "is_loop": false, "perform_type": null, )"
          R"("thru_target": null, "range_members": []})",
          R"({"source": "MAIN-PARA", "target": "SUB1", "edge_type": "CALL", )"
          R"("location": {"line": 7, "column": 34}, "condition": null, "is_loop": false, )"
          R"("perform_type": null, "thru_target": null, "range_members": []})",
          R"({"node_id": "MAIN-PARA__IF_1", "branch_type": "IF", "parent_proc": "MAIN-PARA", )"
          R"("location": {"line": 5, "column": 12}, "condition_text": "A > B", )"
          R"("arms": [{"arm_id": "MAIN-PARA__IF_1__THEN", "arm_type": "THEN", "label": "THEN", )"
          R"("statement_count": 1, "summary": "PERFORM P1", "nested_call_targets": ["P1"]}, )"
          R"({"arm_id": "MAIN-PARA__IF_1__ELSE", "arm_type": "ELSE", "label": "ELSE", )"
          R"("statement_count": 1, "summary": "GO TO P2", "nested_call_targets": ["P2"]}]})",
          R"({"node_id": "MAIN-PARA__EVAL_2", "branch_type": "EVALUATE", )"
          R"("parent_proc": "MAIN-PARA", "location": {"line": 6, "column": 12}, )"
          R"("condition_text": "X", "arms": [{"arm_id": "MAIN-PARA__EVAL_2__WHEN_1", )"
          R"("arm_type": "WHEN", "label": "WHEN 1", "statement_count": 1, )"
          R"("summary": "PERFORM P3", "nested_call_targets": ["P3"]}, )"
          R"({"arm_id": "MAIN-PARA__EVAL_2__WHEN_OTHER", "arm_type": "WHEN_OTHER", )"
          R"("label": "WHEN OTHER", "statement_count": 1, "summary": "CALL SUB1", )"
          R"("nested_call_targets": []}]})",
          R"({"name": "MAIN-PARA", "procedure_type": "PARAGRAPH", "location": {"line": 4, )"
          R"("column": 8}, "statement_count": 7, "statement_types": {"IF": 1, "PERFORM": 2, )"
          R"("GO TO": 1, "EVALUATE": 1, "CALL": 1, "STOP": 1}, "perform_count": 2, )"
          R"("goto_count": 1, "call_count": 1, "if_count": 1, "evaluate_count": 1, )"
          R"("search_count": 0, "decisions": [{"type": "IF", "location": {"line": 5, )"
          R"("column": 12}, "has_else": true, "condition": "A > B"}, {"type": "EVALUATE", )"
          R"("location": {"line": 6, "column": 12}, "subjects": [{"type": "Expression", )"
          R"("text": "X"}], "when_count": 1, "has_default": true}], "has_return": false, )"
          R"("has_stop_run": true, "has_goback": false, "has_exit_program": false, )"
          R"("has_exit_section": false, "has_exit_paragraph": false, "has_exit_perform": false, )"
          R"("exit_statement_kind": "STOP RUN", "exit_statement_location": {"line": 8, )"
          R"("column": 12}})",
          R"({"exit_points": ["MAIN-PARA"], "terminating": ["MAIN-PARA"], "entry_points": []})",
          R"({"program": "SUB1", "is_dynamic": false, "called_from": "MAIN-PARA", )"
          R"("location": {"line": 7, "column": 34}})",
      }));
}

}  // namespace
}  // namespace ostrevan::flow_trees
