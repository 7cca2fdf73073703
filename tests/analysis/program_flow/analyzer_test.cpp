/*
 * Checks which procedures a program can reach and which edges its flow report lists. Tests build
 * small division trees, wrap them in a program and run the full analysis beside the
 * reachability-only one, which has to agree on what both compute. The table covers single
 * reachability rules, while later tests cover entry points, edge order, nested bodies and very
 * long chains. Sample programs go through the same comparison if they are present.
 */
#include <gtest/gtest.h>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"

namespace ostrevan::flow_trees {
namespace {

// A null division is allowed and gives a program without a PROCEDURE DIVISION, a case the table
// includes.
std::shared_ptr<CobolProgram> program_of(DivisionPtr d) {
  auto program = std::make_shared<CobolProgram>("PROG");
  program->procedure_division = std::move(d);
  return program;
}

// Runs both analyses on the same program, so each table row also checks that they agree. The
// result is that of the full analysis.
Names unreachable(DivisionPtr d) {
  const auto program = program_of(std::move(d));
  Names full = flow::ProgramFlowAnalyzer().analyze(*program).unreachable_nodes;
  EXPECT_EQ(flow::ProgramFlowAnalyzer().analyze_reachability(*program).unreachable_nodes, full)
      << "the reachability-only analysis disagrees";
  return full;
}

// Selects the edges the reachability-only analysis has to keep. Branch edges such as IF_THEN, and
// any others outside these groups, are dropped.
bool transfers_to_procedure(const flow::FlowEdge& edge) {
  return flow::PERFORM_EDGE_TYPES.contains(edge.edge_type) ||
         flow::GOTO_EDGE_TYPES.contains(edge.edge_type) ||
         edge.edge_type == flow::FlowEdgeType::FALL_THROUGH;
}

// What the reachability-only analysis keeps of the full one: the procedures, entry points,
// terminating paragraphs, unreachable procedures and, in their order, the edges to procedures.
void expect_reachability_as_in_full(const std::string& name, const CobolProgram& program) {
  SCOPED_TRACE(name);
  const flow::ProgramFlowReport full = flow::ProgramFlowAnalyzer().analyze(program);
  const flow::ProgramFlowReport lean = flow::ProgramFlowAnalyzer().analyze_reachability(program);
  EXPECT_EQ(lean.unreachable_nodes, full.unreachable_nodes);
  EXPECT_EQ(lean.ordered_procedures, full.ordered_procedures);
  EXPECT_EQ(lean.entry_points, full.entry_points);
  EXPECT_EQ(lean.terminating_paragraphs, full.terminating_paragraphs);
  EXPECT_EQ(lean.program_name, full.program_name);
  // The loop below advances through both node lists in step, so unequal lengths must stop the
  // check before lean_node runs past the end.
  ASSERT_EQ(lean.nodes.size(), full.nodes.size());
  auto lean_node = lean.nodes.begin();
  for (const flow::FlowNodePtr& node : full.nodes) {
    EXPECT_EQ((*lean_node)->name, node->name);
    EXPECT_EQ((*lean_node)->procedure_type, node->procedure_type);
    EXPECT_EQ((*lean_node)->location, node->location);
    ++lean_node;
  }
  // Only the full report's edges are filtered. The shorter list is compared as it is, so a surplus
  // branch edge in it, a missing transfer or a changed order all fail.
  std::vector<std::string> expected_edges;
  for (const flow::FlowEdge& edge : full.edges) {
    if (transfers_to_procedure(edge)) expected_edges.push_back(core::json::dumps(edge.to_dict()));
  }
  std::vector<std::string> lean_edges;
  for (const flow::FlowEdge& edge : lean.edges)
    lean_edges.push_back(core::json::dumps(edge.to_dict()));
  EXPECT_EQ(lean_edges, expected_edges);
  EXPECT_TRUE(lean.branch_nodes.empty());
  EXPECT_TRUE(lean.external_calls.empty());
}

std::shared_ptr<PerformStatement> perform_thru(std::string from, std::string to) {
  auto s = perform(std::move(from));
  s->thru_paragraph = std::move(to);
  return s;
}

// Put at the head of a section in the table, this makes the section count as a starting point that
// no other statement has to reach.
NodePtr use_statement() {
  auto s = std::make_shared<UseStatement>(at());
  s->statement_type = "USE";
  return s;
}

// Makes a statement with one pair: the paragraph whose GO TO is changed, then its new target.
NodePtr alter(std::string from, std::string to) {
  auto s = std::make_shared<AlterStatement>(at());
  s->alterations.push_back({std::move(from), std::move(to)});
  return s;
}

// A paragraph with an empty name holds the statements before the first named one, and it is not
// listed as unreachable itself. A performed paragraph returns, so it does not fall through: after
// PERFORM P1 and GOBACK, P2 is dead. If P1 instead goes to P3, control runs on in sequence to P4
// and just P2 is dead.
TEST(ProgramFlowReachability, Table) {
  struct Case {
    const char* name;
    DivisionPtr division;
    Names unreachable;
  };
  // Performing a section reaches all its paragraphs, so W2 is live even though W1 leaves by a GO
  // TO whose target does not exist. SWITCH has a GO TO without a target, and TARGET is reached
  // through the ALTER. The paragraph named "." is not reported, and FROM-DOT, performed from there
  // alone, counts as reached. The empty name among the DEPENDING targets is ignored.
  const Case cases[] = {
      {"lead statements perform A and stop",
       division({paragraph("", {perform("A"), stop()}), paragraph("A", {plain()}),
                 paragraph("B", {plain()})}),
       {"B"}},
      {"lead statements that go on fall into the first paragraph",
       division({paragraph("", {perform("B")}), paragraph("A", {stop()}), paragraph("B", {plain()}),
                 paragraph("C", {plain()})}),
       {"C"}},
      {"pure fall-through",
       division({paragraph("A", {}), paragraph("B", {}), paragraph("C", {})}),
       {}},
      {"a section's lead statements perform X",
       division({}, {section("MAIN", {paragraph("", {perform("X"), stop()}),
                                      paragraph("X", {plain()}), paragraph("Y", {plain()})})}),
       {"Y"}},
      {"GO TO loop keeps its target",
       division({paragraph("A", {go_to("C")}), paragraph("B", {plain()}),
                 paragraph("C", {if_("X", {go_to("C")}), stop()})}),
       {"B"}},
      {"PERFORM THRU reaches the range",
       division({paragraph("", {perform_thru("A", "C"), stop()}), paragraph("A", {}),
                 paragraph("B", {}), paragraph("C", {}), paragraph("D", {})}),
       {"D"}},
      {"a performed section runs its paragraphs",
       division({paragraph("MAIN", {perform("WORK"), stop()}, 1)},
                {section("WORK", {paragraph("W1", {go_to("W3")}, 3), paragraph("W2", {}, 4)}, 2),
                 section("OTHER", {paragraph("O1", {}, 6)}, 5)}),
       {"OTHER", "O1"}},
      {"performed paragraphs return: no fall-through",
       division({paragraph("MAIN", {perform("P1"), goback()}), paragraph("P1", {plain()}),
                 paragraph("P2", {plain()})}),
       {"P2"}},
      {"a GO TO from a performed paragraph runs on in sequence",
       division({paragraph("MAIN", {perform("P1"), goback()}), paragraph("P1", {go_to("P3")}),
                 paragraph("P2", {plain()}), paragraph("P3", {plain()}), paragraph("P4", {})}),
       {"P2"}},
      {"ALTER leads from the altered paragraph",
       division({paragraph("MAIN", {alter("SWITCH", "TARGET"), perform("SWITCH"), stop()}),
                 paragraph("SWITCH", {std::make_shared<GoStatement>(at())}),
                 paragraph("TARGET", {stop()}), paragraph("DEAD", {})}),
       {"DEAD"}},
      {"declaratives and '.' paragraphs",
       division(
           {paragraph("MAIN", {stop()}), paragraph(".", {perform("FROM-DOT")}),
            paragraph("FROM-DOT", {stop()}), paragraph("DEAD", {})},
           {section("ERR", {paragraph("", {use_statement()}), paragraph("E1", {goback()})}, 1)}),
       {"DEAD"}},
      {"GO TO DEPENDING and SORT procedures",
       division({paragraph("MAIN", {go_to_depending({"D1", "", "D2"}, "X")}),
                 paragraph("D1", {stop()}), paragraph("D2", {stop()}), paragraph("D3", {stop()})}),
       {"D3"}},
      {"no PROCEDURE DIVISION", nullptr, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(unreachable(test.division), test.unreachable);
  }
}

// FIRST ends with GOBACK, so nothing but the ENTRY leads to SECOND. From there control falls into
// THIRD, whose GOBACK leaves FOURTH dead. The ENTRY says "Second" while the report lists "SECOND",
// so the match ignores case and the paragraph's own spelling is kept.
TEST(ProgramFlowReachability, EntryParagraphsAreStartingPoints) {
  auto entry = std::make_shared<EntryStatement>(at());
  entry->entry_name = "ALT";
  entry->section_name = "Second";
  auto program =
      program_of(division({paragraph("FIRST", {goback()}), paragraph("SECOND", {entry, plain()}),
                           paragraph("THIRD", {goback()}), paragraph("FOURTH", {})}));
  const auto report = flow::ProgramFlowAnalyzer().analyze(*program);
  EXPECT_EQ(report.entry_points, (Names{"SECOND"}));
  EXPECT_EQ(report.unreachable_nodes, (Names{"FOURTH"}));
}

// The scan alone finds four edges: the PERFORM and three for the IF. The full analysis appends one
// fall-through, A to B; B stops and C is last, so neither adds another.
TEST(ProgramFlowReport, FallThroughEdgesFollowTheScannedOnes) {
  auto d = division(
      {paragraph("A", {perform("C"), if_("X", {})}), paragraph("B", {stop()}), paragraph("C", {})},
      {});
  Flow scanned;
  scanned.run(*d);
  const auto report = flow::ProgramFlowAnalyzer().analyze(*program_of(d));
  // Besides checking the one extra edge, this guards the indexing in the loop below.
  ASSERT_EQ(report.edges.size(), scanned.c.edges.size() + 1);
  for (std::size_t i = 0; i < scanned.c.edges.size(); ++i)
    EXPECT_EQ(core::json::dumps(report.edges[i].to_dict()),
              core::json::dumps(scanned.c.edges[i].to_dict()));
  const auto& fall = report.edges.back();
  EXPECT_EQ(fall.edge_type, flow::FlowEdgeType::FALL_THROUGH);
  EXPECT_EQ(fall.source + "->" + fall.target, "A->B");
  const flow::Json dict = report.to_dict();
  // The counts by type put FALL_THROUGH second although its edge is the last in the list, so their
  // order is not the order of the edges. C is not unreachable, because A performs it.
  EXPECT_EQ(core::json::dumps(dict["summary"]),
            R"({"nodes": 3, "edges": 5, "edges_by_type": {"PERFORM": 1, "FALL_THROUGH": 1, )"
            R"("IF_BRANCH": 1, "IF_THEN": 1, "IF_ELSE": 1}, "branch_nodes": 1, )"
            R"("entry_points": 0, "exit_points": 1, "unreachable": 0})");
  EXPECT_EQ(dict["program_name"], "PROG");
  EXPECT_EQ(dict["nodes"]["B"]["has_stop_run"], true);
}

TEST(ProgramFlowReachability, ReachabilityAloneKeepsWhatTheFullAnalysisFinds) {
  // Transfers nested in every kind of body the scan follows, next to the decisions and calls the
  // reachability-only analysis leaves out.
  auto evaluation = evaluate({expression("X")},
                             {when({literal("1")}, list({perform("E1"), go_to("E2")})),
                              when({literal("2")}, list({if_("Y", list({perform("E3")}))}))},
                             list({perform("E4")}));
  auto handled = call("SUB");
  handled->on_exception = list({perform("C1")});
  handled->not_on_exception = list({go_to("C2")});
  auto d = division(
      {paragraph("MAIN", list({if_("A = 1", list({perform_thru("E1", "E3")}),
                                   list({read_at_end(list({perform("R1")}))})),
                               evaluation, handled, alter("SW", "C2"), stop()})),
       paragraph("E1", {}), paragraph("E2", {goback()}), paragraph("E3", {}),
       paragraph("E4", {plain()}), paragraph("C1", {}), paragraph("C2", {}), paragraph("R1", {}),
       paragraph("SW", {std::make_shared<GoStatement>(at())}), paragraph("DEAD", {})},
      {});
  // The hand-built program is compared first, so the nested bodies are covered even where no
  // sample programs exist and the test is then marked as skipped.
  expect_reachability_as_in_full("hand-built", *program_of(d));
  const bool found = for_each_sample_program(expect_reachability_as_in_full);
  if (!found) GTEST_SKIP() << "no sample application in the corpus";
}

// 100,000 paragraphs, each going to the next, the last back to the first, and one paragraph that
// nothing reaches, analyzed on a thread with a 256 KiB stack.
TEST(ProgramFlowReachability, LongChainOnASmallStack) {
  // A recursive walk would fail here: 256 KiB over 100,000 paragraphs leaves under 3 bytes per
  // paragraph, so following the chain must not use the call stack.
  Names result;
  ASSERT_TRUE(run_on_small_stack([&result] {
    constexpr int kParagraphs = 100000;
    auto d = division({});
    for (int i = 0; i < kParagraphs; ++i) {
      // The remainder closes the loop: paragraph 99999 goes to P0. The walk therefore also has to
      // notice paragraphs it has visited, or it would not end.
      const std::string next = "P" + std::to_string((i + 1) % kParagraphs);
      d->paragraphs.push_back(paragraph("P" + std::to_string(i), {go_to(next)}));
    }
    // ORPHAN follows a paragraph that ends in a GO TO, so control does not fall into it.
    d->paragraphs.push_back(paragraph("ORPHAN", {}));
    result = unreachable(d);
  }));
  EXPECT_EQ(result, (Names{"ORPHAN"}));
}

}  // namespace
}  // namespace ostrevan::flow_trees
