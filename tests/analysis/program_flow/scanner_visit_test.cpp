// The statement visit: collector calls, arm targets, exit statements, nested bodies, decisions,
// branch nodes, arms and their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::flow_trees {
namespace {

// Builds statement trees by hand, runs each through a fresh Flow and compares the edges, branch
// nodes, decisions and counters left in f.c. Visiting a statement adds its edges and raises
// counters on the procedure's node; a PERFORM or plain GO TO also adds its target to the arm it
// stands in. IF and EVALUATE open new arms, while other nested bodies stay in the current one.
// Transfers start at the procedure, but a nested branch starts at its enclosing arm, except inside
// a RETURN body. The helper here gives the JSON text that the comparisons use.
std::string dumps(const flow::Json& value) {
  return core::json::dumps(value);
}

TEST(StatementVisit, ArmTargetsAndCollectorCalls) {
  // One shared statement object, placed twice in the arm and once after the IF. It is visited at
  // its first place and adds nothing at the other two.
  auto twice = perform("p1");
  // An inline PERFORM has no target of its own, so it gives no edge, yet it counts as a PERFORM
  // and its body is walked.
  auto inline_perform = perform(std::nullopt, list({perform("Inner"), go_to("p1")}));
  auto d = division(
      {paragraph("MAIN", {perform("OUTSIDE"),
                          if_("A = 1", list({twice, twice, go_to("P1"), inline_perform, call("SUB"),
                                             go_to_depending({"D1", "D2"}, "X"), perform("p2")})),
                          twice})});
  Flow f;
  f.run(*d);
  ASSERT_EQ(f.c.branch_nodes.size(), 1u);
  // Targets are upper-cased and kept once, in first-seen order. OUTSIDE stands before the IF, SUB
  // is a CALL, and D1 and D2 come from DEPENDING, so none of them is listed.
  EXPECT_EQ(f.c.branch_nodes[0]->arms[0]->nested_call_targets, (Names{"P1", "INNER", "P2"}));
  EXPECT_TRUE(f.c.branch_nodes[0]->arms[1]->nested_call_targets.empty());
  // OUTSIDE, the shared p1, the inline PERFORM, INNER and P2 make five.
  EXPECT_EQ(f.node("MAIN").perform_count, 5);
  // Two plain GO TO statements and the DEPENDING one, which counts once although it gives two
  // edges.
  EXPECT_EQ(f.node("MAIN").goto_count, 3);
  EXPECT_EQ(f.node("MAIN").call_count, 1);
  // Edges are not merged as arm targets are: two separate GO TO statements to P1 leave two equal
  // edges.
  EXPECT_EQ(f.edges(),
            (Names{"PERFORM MAIN->OUTSIDE", "IF_BRANCH MAIN->MAIN__IF_1",
                   "IF_THEN MAIN__IF_1->MAIN__IF_1__THEN", "IF_ELSE MAIN__IF_1->MAIN__IF_1__ELSE",
                   "PERFORM MAIN->P1", "GOTO MAIN->P1", "PERFORM MAIN->INNER", "GOTO MAIN->P1",
                   "CALL MAIN->SUB", "GOTO_DEPENDING MAIN->D1 [DEPENDING ON X]",
                   "GOTO_DEPENDING MAIN->D2 [DEPENDING ON X]", "PERFORM MAIN->P2"}));
}

TEST(StatementVisit, ArmTargetsMatchAFirstSeenListOnRandomArms) {
  // The fixed seed keeps runs repeatable with the same build.
  std::mt19937 random(21);
  for (int round = 0; round < 50; ++round) {
    StatementList body;
    Names expected;
    const int count = static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      // The inner draw picks a range of 1 to 60 and the outer one an index below it, so names run
      // from p0 to p59 and low numbers repeat often. The language does not fix which draw comes
      // first, but the expected list is built from the same name, so either order works.
      std::string name = "p" + std::to_string(random() % (1 + random() % 60));
      // Mixed case makes p7 and P7 meet as one target.
      if (random() % 2) name = core::text::upper(name);
      // The NodePtr conversion gives both sides of the conditional a common type. About two in
      // three statements are a PERFORM.
      body.push_back(random() % 3 ? NodePtr(perform(name)) : go_to(name));
      const std::string upper = core::text::upper(name);
      // A linear search serves as a plain reference for the scanner's own duplicate check.
      if (std::find(expected.begin(), expected.end(), upper) == expected.end())
        expected.push_back(upper);
    }
    Flow f;
    f.run(*division({paragraph("P", {if_("A", std::move(body))})}));
    // The THEN arm exists even when the drawn count is 0; both lists are then empty.
    ASSERT_EQ(f.c.branch_nodes[0]->arms[0]->nested_call_targets, expected);
  }
}

TEST(StatementVisit, CallHandlersInOrder) {
  auto c = call("MAIN-CALL");
  c->on_overflow = list({call("OVERFLOW")});
  c->on_exception = list({call("EXCEPTION")});
  c->not_on_exception = list({call("NOT-EXCEPTION")});
  Flow f;
  // The handlers run in the order overflow, exception, not exception, and before the next
  // statement of the paragraph. Their edges start at P, since a handler is not an arm.
  f.run(*division({paragraph("P", {c, call("NEXT")})}));
  EXPECT_EQ(f.edges(), (Names{"CALL P->MAIN-CALL", "CALL P->OVERFLOW", "CALL P->EXCEPTION",
                              "CALL P->NOT-EXCEPTION", "CALL P->NEXT"}));
}

TEST(StatementVisit, ExitStatements) {
  // A null flag means that no flag may be set. A flag without an exit kind means that the
  // statement is noted on the node but does not make the paragraph an exit point.
  struct Case {
    NodePtr stmt;
    const char* flag;
    const char* exit_kind;  // null when no exit point
  };
  // Kinds are compared with case, so "program" sets nothing. PERFORM and PERFORM CYCLE share one
  // flag.
  const Case cases[] = {
      {stop("RUN"), "has_stop_run", "STOP RUN"},
      {stop("LITERAL"), nullptr, nullptr},
      {goback(), "has_goback", "GOBACK"},
      {exit_stmt("PROGRAM"), "has_exit_program", "EXIT PROGRAM"},
      {exit_stmt("program"), nullptr, nullptr},
      {exit_stmt("SECTION"), "has_exit_section", nullptr},
      {exit_stmt("PARAGRAPH"), "has_exit_paragraph", nullptr},
      {exit_stmt("PERFORM"), "has_exit_perform", nullptr},
      {exit_stmt("PERFORM CYCLE"), "has_exit_perform", nullptr},
      {exit_stmt(std::nullopt), nullptr, nullptr},
      {return_stmt(std::nullopt, std::nullopt), "has_return", nullptr},
  };
  const char* flags[] = {"has_return",       "has_stop_run",     "has_goback",
                         "has_exit_program", "has_exit_section", "has_exit_paragraph",
                         "has_exit_perform"};
  for (const Case& test : cases) {
    Flow f;
    // The statement sits inside an IF, so the case also shows that a nested exit marks the
    // enclosing paragraph. The IF and the statement give the count of 2 checked below.
    f.run(*division({paragraph("P", {if_("", {test.stmt})})}));
    const flow::Json node = f.node("P").to_dict();
    SCOPED_TRACE(dumps(node));
    // Going through the full list checks that the other flags stay false, not just that the
    // expected one is true.
    for (const char* flag : flags)
      EXPECT_EQ(node[flag].get<bool>(), test.flag && std::string(flag) == test.flag) << flag;
    EXPECT_EQ(f.c.exit_points.size(), test.exit_kind ? 1u : 0u);
    EXPECT_EQ(f.node("P").exit_statement_kind.value_or(""), test.exit_kind ? test.exit_kind : "");
    EXPECT_EQ(f.node("P").statement_count, 2);
  }

  auto first = goback();
  Flow f;
  // The GOBACK in the THEN body is visited first and fixes the kind and location. The later STOP
  // RUN statements still set their flag, and the set holds P once.
  f.run(*division({paragraph("P", {if_("X", {first}, {stop()}), stop()})}));
  EXPECT_EQ(f.c.exit_points, (std::set<std::string>{"P"}));
  EXPECT_EQ(f.node("P").exit_statement_kind, "GOBACK");
  EXPECT_EQ(f.node("P").exit_statement_location, first->location);
  EXPECT_TRUE(f.node("P").has_stop_run);
}

TEST(StatementVisit, ClauseBodiesKeepTheArmAndReturnBodiesTakeTheProcedure) {
  // A new IF is made per call, because a shared one would be visited once and leave the second
  // body without its edges.
  auto body_if = [] { return if_("B = 2", {}); };
  // The WRITE lists its clauses in a different order from the one in which they are walked: W1
  // comes before W2 in the result. Its on_exception body is not walked, so IGNORED gives no edge.
  auto d = division({paragraph(
      "P", {if_("A = 1", list({read_at_end(list({body_if()})),
                               return_stmt(list({body_if(), perform("R1")}), list({perform("N1")})),
                               with_clauses("ClauseStatement", "WRITE",
                                            {{"not_invalid_key_clause", list({perform("W2")})},
                                             {"on_exception", list({perform("IGNORED")})},
                                             {"invalid_key_clause", list({perform("W1")})}})}))})});
  Flow f;
  f.run(*d);
  // The two inner IF statements differ in their source: IF_2, under READ AT END, starts at the
  // THEN arm, while IF_3, under RETURN, starts at P.
  EXPECT_EQ(f.edges(), (Names{
                           "IF_BRANCH P->P__IF_1",
                           "IF_THEN P__IF_1->P__IF_1__THEN",
                           "IF_ELSE P__IF_1->P__IF_1__ELSE",
                           "IF_BRANCH P__IF_1__THEN->P__IF_2",
                           "IF_THEN P__IF_2->P__IF_2__THEN",
                           "IF_ELSE P__IF_2->P__IF_2__ELSE",
                           "IF_BRANCH P->P__IF_3",
                           "IF_THEN P__IF_3->P__IF_3__THEN",
                           "IF_ELSE P__IF_3->P__IF_3__ELSE",
                           "PERFORM P->R1",
                           "PERFORM P->N1",
                           "PERFORM P->W1",
                           "PERFORM P->W2",
                       }));
  // The RETURN body changes where a branch starts but not where targets are listed, so R1 and N1
  // still belong to the THEN arm.
  EXPECT_EQ(f.c.branch_nodes[0]->arms[0]->nested_call_targets, (Names{"R1", "N1", "W1", "W2"}));
  EXPECT_TRUE(f.node("P").has_return);
}

TEST(Decisions, IfRecordsArmsAndIds) {
  auto d = division({paragraph("MAIN-PARA", {if_("", {perform("P1"), plain()}),
                                             if_("A > B", {if_("C = 1", {})}, {plain()})}),
                     paragraph("NEXT-PARA", {if_("D", {})})});
  Flow f;
  f.run(*d);
  const auto& decisions = f.node("MAIN-PARA").decisions;
  ASSERT_EQ(decisions.size(), 3u);
  // The location text is taken from the branch node, so the test does not depend on the lines the
  // helpers assign and also checks that both records agree. An empty condition leaves the
  // condition key out.
  EXPECT_EQ(dumps(decisions[0].to_dict()), R"({"type": "IF", "location": )" +
                                               dumps(f.c.branch_nodes[0]->location->to_dict()) +
                                               R"(, "has_else": false})");
  EXPECT_EQ(dumps(decisions[1].to_dict()), R"({"type": "IF", "location": )" +
                                               dumps(f.c.branch_nodes[1]->location->to_dict()) +
                                               R"(, "has_else": true, "condition": "A > B"})");
  Names ids;
  for (const auto& bn : f.c.branch_nodes)
    ids.push_back(bn->node_id + " " + bn->parent_proc + " " + bn->condition_text);
  // An empty condition falls back to the text IF. The counter runs on across paragraphs, so
  // NEXT-PARA starts at IF_4.
  EXPECT_EQ(ids, (Names{"MAIN-PARA__IF_1 MAIN-PARA IF", "MAIN-PARA__IF_2 MAIN-PARA A > B",
                        "MAIN-PARA__IF_3 MAIN-PARA C = 1", "NEXT-PARA__IF_4 NEXT-PARA D"}));
  EXPECT_EQ(f.scanner.branch_seq(), 4);
  const auto& arms = f.c.branch_nodes[0]->arms;
  // The ELSE arm is made even without an ELSE body, with a count of 0, while has_else stays false.
  ASSERT_EQ(arms.size(), 2u);
  EXPECT_EQ(
      dumps(arms[0]->to_dict()),
      R"({"arm_id": "MAIN-PARA__IF_1__THEN", "arm_type": "THEN", "label": "THEN", )"
      R"("statement_count": 2, "summary": "PERFORM P1; MOVE", "nested_call_targets": ["P1"]})");
  EXPECT_EQ(dumps(arms[1]->to_dict()),
            R"({"arm_id": "MAIN-PARA__IF_1__ELSE", "arm_type": "ELSE", "label": "ELSE", )"
            R"("statement_count": 0, "summary": "", "nested_call_targets": []})");
  // IF_1 takes edges 0 to 2, PERFORM P1 is 3 and IF_2 takes 4 to 6, so the nested IF starts at 7.
  EXPECT_EQ(f.edges()[7], "IF_BRANCH MAIN-PARA__IF_2__THEN->MAIN-PARA__IF_3");
  // Four IF statements with three edges each, plus the PERFORM; MOVE adds none.
  EXPECT_EQ(f.c.edges.size(), 13u);
  EXPECT_EQ(f.node("MAIN-PARA").if_count, 3);
}

TEST(Decisions, WhenLabels) {
  struct Case {
    std::vector<WhenSelector> selectors;
    const char* label;
  };
  // The label comes from the first selector, so literals 1 and 2 give WHEN 1. A Range joins start
  // and end with two dots and ignores its text. An unknown type, such as lower-case "literal", or
  // an empty list falls back to the clause's position.
  const Case cases[] = {
      {{WhenSelector{.type = "Any", .text = "ANY"}}, "WHEN ANY"},
      {{literal("1"), literal("2")}, "WHEN 1"},
      {{WhenSelector{.type = "Identifier", .value = "WS-X", .text = "WS-X"}}, "WHEN WS-X"},
      {{WhenSelector{.type = "Literal"}}, "WHEN "},
      {{WhenSelector{.type = "Range", .start = "1", .end = "5", .text = "1 THRU 5"}}, "WHEN 1..5"},
      {{WhenSelector{.type = "Range"}}, "WHEN .."},
      {{WhenSelector{.type = "Condition", .text = "A > B"}}, "WHEN A > B"},
      {{WhenSelector{.type = "literal", .value = "1"}}, "WHEN 3"},
      {{}, "WHEN 3"},
  };
  for (const Case& test : cases) {
    Flow f;
    // The selectors under test form the third clause, which is why the fallback label is WHEN 3.
    f.run(*division({paragraph(
        "P", {evaluate({expression("X")}, {when({literal("A")}, {}), when({literal("B")}, {}),
                                           when(test.selectors, {})})})}));
    ASSERT_EQ(f.c.branch_nodes.size(), 1u);
    const auto& arm = f.c.branch_nodes[0]->arms.at(2);
    EXPECT_EQ(arm->label, test.label);
    // The arm id uses the position whatever the label says.
    EXPECT_EQ(arm->arm_id, "P__EVAL_1__WHEN_3");
    // The bodies are empty, so the last edge is the one to the third arm.
    EXPECT_EQ(f.c.edges.back().condition, test.label);
  }
}

TEST(Decisions, EvaluateArmsEdgesAndRecords) {
  // The second EVALUATE has no subjects and the third has one with empty text; neither has arms.
  auto d = division({paragraph("P", {evaluate({expression("WS-A + 1"), std::string("TRUE")},
                                              {when({literal("1")}, {perform("W1"), if_("Z", {})}),
                                               when({literal("2")}, {go_to("w2")})},
                                              list({perform("OTHER")})),
                                     evaluate({}, {}), evaluate({expression("")}, {})})});
  Flow f;
  f.run(*d);
  // The edges of an arm's body, with its nested IF, come before the edge to the next arm. That IF
  // takes number 2, so the later EVALUATE statements become 3 and 4.
  EXPECT_EQ(f.edges(), (Names{
                           "EVALUATE_BRANCH P->P__EVAL_1",
                           "EVALUATE_WHEN P__EVAL_1->P__EVAL_1__WHEN_1 [WHEN 1]",
                           "PERFORM P->W1",
                           "IF_BRANCH P__EVAL_1__WHEN_1->P__IF_2",
                           "IF_THEN P__IF_2->P__IF_2__THEN",
                           "IF_ELSE P__IF_2->P__IF_2__ELSE",
                           "EVALUATE_WHEN P__EVAL_1->P__EVAL_1__WHEN_2 [WHEN 2]",
                           "GOTO P->W2",
                           "EVALUATE_WHEN_OTHER P__EVAL_1->P__EVAL_1__WHEN_OTHER [WHEN OTHER]",
                           "PERFORM P->OTHER",
                           "EVALUATE_BRANCH P->P__EVAL_3",
                           "EVALUATE_BRANCH P->P__EVAL_4",
                       }));
  const auto& decisions = f.node("P").decisions;
  ASSERT_EQ(decisions.size(), 4u);
  // An expression becomes an object with type and text, while a plain string subject stays a
  // string.
  EXPECT_EQ(dumps(decisions[0].to_dict()["subjects"]),
            R"([{"type": "Expression", "text": "WS-A + 1"}, "TRUE"])");
  // WHEN OTHER is not part of this count; it shows in has_default and as the third arm below.
  EXPECT_EQ(decisions[0].to_dict()["when_count"], 2);
  EXPECT_EQ(decisions[0].to_dict()["has_default"], true);
  // Index 2 is the second EVALUATE in both lists, because the nested IF holds index 1.
  EXPECT_EQ(dumps(decisions[2].to_dict()),
            R"({"type": "EVALUATE", "location": )" +
                dumps(f.c.branch_nodes[2]->location->to_dict()) +
                R"(, "subjects": [], "when_count": 0, "has_default": false})");
  const auto& evaluate_node = *f.c.branch_nodes[0];
  EXPECT_EQ(evaluate_node.condition_text, "WS-A + 1, TRUE");
  ASSERT_EQ(evaluate_node.arms.size(), 3u);
  EXPECT_EQ(evaluate_node.arms[0]->nested_call_targets, (Names{"W1"}));
  EXPECT_EQ(evaluate_node.arms[1]->nested_call_targets, (Names{"W2"}));
  EXPECT_EQ(dumps(evaluate_node.arms[2]->to_dict()),
            R"({"arm_id": "P__EVAL_1__WHEN_OTHER", "arm_type": "WHEN_OTHER", )"
            R"("label": "WHEN OTHER", "statement_count": 1, "summary": "PERFORM OTHER", )"
            R"("nested_call_targets": ["OTHER"]})");
  EXPECT_TRUE(f.c.branch_nodes[2]->arms.empty());
  EXPECT_EQ(f.c.branch_nodes[2]->condition_text, "EVALUATE");
  // A subject with empty text falls back to the same word as no subjects.
  EXPECT_EQ(f.c.branch_nodes[3]->condition_text, "EVALUATE");
  EXPECT_EQ(f.node("P").evaluate_count, 3);
}

TEST(Decisions, SearchWalksItsBodiesUnderTheEnclosingArm) {
  auto search = std::make_shared<SearchStatement>(at());
  search->statement_type = "SEARCH";
  search->table_name = "WS-TABLE";
  search->when_clauses.push_back({"IDX > 1", list({perform("S1"), if_("Q", {})})});
  search->when_clauses.push_back({"IDX > 2", list({perform("S2")})});
  search->at_end_clause = list({perform("END")});
  auto empty_search = std::make_shared<SearchStatement>(at());
  // The clause is present but has no statements, which is reported as has_at_end false below.
  empty_search->at_end_clause = StatementList{};
  auto d = division({paragraph("P", {if_("A", {search}), empty_search, if_("B", {})})});
  Flow f;
  f.run(*d);
  // SEARCH makes no branch node, edge or number of its own: the IF in its body is IF_2 and starts
  // at the THEN arm around the SEARCH. The WHEN bodies are walked in order, then the AT END body.
  EXPECT_EQ(f.edges(), (Names{"IF_BRANCH P->P__IF_1", "IF_THEN P__IF_1->P__IF_1__THEN",
                              "IF_ELSE P__IF_1->P__IF_1__ELSE", "PERFORM P->S1",
                              "IF_BRANCH P__IF_1__THEN->P__IF_2", "IF_THEN P__IF_2->P__IF_2__THEN",
                              "IF_ELSE P__IF_2->P__IF_2__ELSE", "PERFORM P->S2", "PERFORM P->END",
                              "IF_BRANCH P->P__IF_3", "IF_THEN P__IF_3->P__IF_3__THEN",
                              "IF_ELSE P__IF_3->P__IF_3__ELSE"}));
  EXPECT_EQ(f.c.branch_nodes[0]->arms[0]->nested_call_targets, (Names{"S1", "S2", "END"}));
  const auto& decisions = f.node("P").decisions;
  EXPECT_EQ(dumps(decisions[1].to_dict()), R"({"type": "SEARCH", "location": )" +
                                               dumps(search->location->to_dict()) +
                                               R"(, "table_name": "WS-TABLE", "when_count": 2, )"
                                               R"("has_at_end": true})");
  // Decisions follow the visit order: IF A, the SEARCH, IF Q, then the empty SEARCH at index 3. A
  // missing table name is written as null.
  EXPECT_EQ(decisions[3].to_dict()["table_name"], nullptr);
  EXPECT_EQ(decisions[3].to_dict()["has_at_end"], false);
  EXPECT_EQ(f.node("P").search_count, 2);
}

// IF A > B PERFORM P1 ELSE GO TO P2 END-IF. EVALUATE X WHEN 1 PERFORM P3 WHEN OTHER
// CALL 'SUB1' END-EVALUATE. STOP RUN.
TEST(Decisions, GoldenParagraphFromHandBuiltTree) {
  // Gives the graph that the parsed source gives, but without the parser. If this holds while the
  // parsed comparison fails, the difference lies in the parsed tree, its locations or the JSON
  // text.
  auto d = division({paragraph(
      "MAIN-PARA",
      {if_("A > B", {perform("P1")}, {go_to("P2")}),
       evaluate({expression("X")}, {when({literal("1")}, {perform("P3")})}, list({call("SUB1")})),
       stop()})});
  Flow f;
  f.run(*d);
  // Text in brackets is the edge's condition. IF edges have none, because their condition is kept
  // on the branch node.
  EXPECT_EQ(f.edges(), (Names{
                           "IF_BRANCH MAIN-PARA->MAIN-PARA__IF_1",
                           "IF_THEN MAIN-PARA__IF_1->MAIN-PARA__IF_1__THEN",
                           "IF_ELSE MAIN-PARA__IF_1->MAIN-PARA__IF_1__ELSE",
                           "PERFORM MAIN-PARA->P1",
                           "GOTO MAIN-PARA->P2",
                           "EVALUATE_BRANCH MAIN-PARA->MAIN-PARA__EVAL_2",
                           "EVALUATE_WHEN MAIN-PARA__EVAL_2->MAIN-PARA__EVAL_2__WHEN_1 [WHEN 1]",
                           "PERFORM MAIN-PARA->P3",
                           "EVALUATE_WHEN_OTHER MAIN-PARA__EVAL_2->MAIN-PARA__EVAL_2__WHEN_OTHER "
                           "[WHEN OTHER]",
                           "CALL MAIN-PARA->SUB1",
                       }));
  EXPECT_EQ(f.c.exit_points, (std::set<std::string>{"MAIN-PARA"}));
  EXPECT_EQ(f.c.terminating_paragraphs, (std::set<std::string>{"MAIN-PARA"}));
  EXPECT_EQ(f.node("MAIN-PARA").exit_statement_kind, "STOP RUN");
  // Three statements stand in the paragraph's own list and four in the arms.
  EXPECT_EQ(f.node("MAIN-PARA").statement_count, 7);
}

}  // namespace
}  // namespace ostrevan::flow_trees
