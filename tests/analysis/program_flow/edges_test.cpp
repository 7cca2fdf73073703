/*
 * Feeds hand-built COBOL statements one at a time to an EdgeCollector and compares the flow edges
 * and JSON records that come out with literal text. Collected owns the containers the collector
 * works on, so a test passes a statement to a process_ method and then reads the edges, call
 * records or cancellation records from the fixture. THRU ranges are resolved against the fixture's
 * list of ordered names, which tests may extend while the collector is in use. Small builders fill
 * in statement fields directly, so no parser is involved.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan::analysis::program_flow {
namespace {

using models::SourceLocation;
using Names = std::vector<std::string>;

// The collector works on the containers declared above it, so it has to stay the last member:
// members are initialised in declaration order.
struct Collected {
  std::vector<FlowEdge> edges;
  Names ordered{"A", "B", "C", "D"};
  std::vector<Json> calls;
  std::vector<Json> cancellations;
  EdgeCollector collector{edges, ordered, calls, cancellations};

  // "TYPE SOURCE->TARGET [thru=T] [members]" per edge.
  Names edge_lines() const {
    // Optional fields add text only when they are set, so an exact match on a line also proves
    // that the fields it doesn't show were left unset or empty.
    Names out;
    for (const FlowEdge& e : edges) {
      std::string line = std::string(to_string(e.edge_type)) + " " + e.source + "->" + e.target;
      if (e.thru_target) line += " thru=" + *e.thru_target;
      if (!e.range_members.empty()) line += " " + core::json::dumps(Json(e.range_members));
      if (e.condition) line += " if " + *e.condition;
      if (e.is_loop) line += " loop";
      if (e.perform_type) line += " type=" + *e.perform_type;
      out.push_back(line);
    }
    return out;
  }
};

TEST(EdgeCollectorThru, RangeTable) {
  struct Case {
    const char* start;
    const char* end;
    Names expected;
  };
  // A range is a slice of the ordered names only when both ends are listed and the start doesn't
  // come after the end. B THRU D covers positions 1 to 3 and gives B, C, D. D THRU B runs
  // backwards, and X is unlisted, so those rows give just the two names. Equal ends give one name,
  // even for the unlisted X.
  const Case cases[] = {
      {"A", "A", {"A"}},
      {"X", "X", {"X"}},
      {"B", "D", {"B", "C", "D"}},
      {"D", "B", {"D", "B"}},
      {"B", "X", {"B", "X"}},
      {"X", "B", {"X", "B"}},
      {"A", "D", {"A", "B", "C", "D"}},
  };
  Collected c;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.start) + " THRU " + test.end);
    EXPECT_EQ(c.collector.range_members(test.start, test.end), test.expected);
  }
}

// The same query is asked before and after the list grows, so an answer remembered from the
// shorter list would fail here. After the pushes E sits at position 4 and B at 1 and 5. E THRU B
// still counts as backwards because the first B decides.
TEST(EdgeCollectorThru, FollowsTheOrderedNamesAsTheyGrow) {
  Collected c;
  EXPECT_EQ(c.collector.range_members("B", "E"), (Names{"B", "E"}));
  c.ordered.push_back("E");
  c.ordered.push_back("B");  // a later duplicate never moves the first position
  EXPECT_EQ(c.collector.range_members("B", "E"), (Names{"B", "C", "D", "E"}));
  EXPECT_EQ(c.collector.range_members("E", "B"), (Names{"E", "B"}));
}

// Compares range_members with the plain walk over the list, which serves as the reference answer.
// The fixed seed makes a failure repeatable, because the standard defines the exact output of
// mt19937.
TEST(EdgeCollectorThru, IndexAgreesWithTheWalkOnRandomLists) {
  std::mt19937 random(20);
  for (int round = 0; round < 300; ++round) {
    Collected c;
    c.ordered.clear();
    // Gives 2 to 13 possible names, few enough that 40 steps bring up duplicates, equal ends and
    // names not yet listed.
    const int alphabet = 2 + static_cast<int>(random() % 12);
    auto name = [&] { return "P" + std::to_string(random() % alphabet); };
    for (int step = 0; step < 40; ++step) {
      // The list grows in about one step out of three, between queries, so lookups are also
      // checked right after an append and not just on a finished list.
      if (random() % 3 == 0) c.ordered.push_back(name());
      // The two names are drawn in separate statements because the evaluation order of function
      // arguments is unspecified, and the random sequence would then depend on the compiler.
      const std::string start = name();
      const std::string end = name();
      ASSERT_EQ(c.collector.range_members(start, end),
                detail::range_members_by_walk(c.ordered, start, end))
          << start << " THRU " << end << " over " << core::json::dumps(Json(c.ordered));
    }
  }
}

std::shared_ptr<models::CallStatement> call(std::optional<std::string> program, bool dynamic,
                                            std::vector<std::string> values = {}) {
  auto stmt = std::make_shared<models::CallStatement>(SourceLocation(7, 12));
  if (program) stmt->set_called_program(*program, dynamic);
  // Assigned outside the branch so that a statement without a program name carries the flag too.
  stmt->is_dynamic = dynamic;
  stmt->possible_values = std::move(values);
  return stmt;
}

TEST(EdgeCollectorCall, EdgesAndMappings) {
  struct Case {
    std::shared_ptr<models::CallStatement> stmt;
    Names edges;
    const char* mapping;  // JSON text, or null when none
  };
  // The edge target is upper-cased while the record keeps the case of the source, as in SUBPROG
  // against subProg. Nested quotes are peeled from the outside in, so "'it's'" becomes it's with
  // its inner apostrophe kept. Possible values reach the record for a dynamic call but not for the
  // static sub1. A name that is absent, empty or nothing but quotes yields neither edge nor
  // record.
  const Case cases[] = {
      {call("'subProg'", false),
       {"CALL MAIN->SUBPROG"},
       R"({"program": "subProg", "is_dynamic": false, "called_from": "MAIN", )"
       R"("location": {"line": 7, "column": 12}})"},
      {call("sub1", false, {"X"}),
       {"CALL MAIN->SUB1"},
       R"({"program": "sub1", "is_dynamic": false, "called_from": "MAIN", )"
       R"("location": {"line": 7, "column": 12}})"},
      {call("\"'it's'\"", false),
       {"CALL MAIN->IT'S"},
       R"({"program": "it's", "is_dynamic": false, "called_from": "MAIN", )"
       R"("location": {"line": 7, "column": 12}})"},
      {call("ws-prog", true),
       {"CALL_DYNAMIC MAIN->WS-PROG"},
       R"({"program": "ws-prog", "is_dynamic": true, "called_from": "MAIN", )"
       R"("location": {"line": 7, "column": 12}})"},
      {call("WS-PROG", true, {"PGMA", "PGMB"}),
       {"CALL_DYNAMIC MAIN->WS-PROG"},
       R"({"program": "WS-PROG", "is_dynamic": true, "called_from": "MAIN", )"
       R"("location": {"line": 7, "column": 12}, "possible_values": ["PGMA", "PGMB"]})"},
      {call("'\"'", false), {}, nullptr},
      {call("", false), {}, nullptr},
      {call(std::nullopt, false), {}, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stmt->called_program.value_or("<absent>"));
    Collected c;
    c.collector.process_call(*test.stmt, "MAIN");
    EXPECT_EQ(c.edge_lines(), test.edges);
    if (test.mapping) {
      // Stops the test on a wrong count, because the next check indexes the first record.
      ASSERT_EQ(c.calls.size(), 1u);
      EXPECT_EQ(core::json::dumps(c.calls[0]), test.mapping);
    } else {
      EXPECT_TRUE(c.calls.empty());
    }
  }
}

TEST(EdgeCollectorSortMerge, InputBeforeOutputWithRanges) {
  Collected c;
  models::SortStatement both(SourceLocation(4, 12));
  // Lower-case names are given on purpose: the edges and the range lookup are expected to use B
  // and D.
  both.set_input_procedure("b", "d");
  both.set_output_procedure("c", std::nullopt);
  models::SortStatement output_only(SourceLocation(5, 12));
  output_only.set_output_procedure("A", "A");
  models::SortStatement neither(SourceLocation(6, 12));
  // An empty start name suppresses the procedure even though a THRU name is present, so this
  // statement adds no edges.
  neither.set_input_procedure("", "B");
  models::MergeStatement merge(SourceLocation(8, 12));
  merge.set_output_procedure("C", "X");
  c.collector.process_sort(both, "MAIN");
  c.collector.process_sort(output_only, "MAIN");
  c.collector.process_sort(neither, "MAIN");
  c.collector.process_merge(merge, "MAIN");
  // Seven edges are expected: three from the first SORT, two from the second, none from the third
  // and two from the MERGE. A procedure with THRU yields an edge to its start and another to its
  // end, both carrying the range. C THRU X lists just its ends because X is not an ordered name.
  EXPECT_EQ(c.edge_lines(), (Names{
                                R"(SORT_INPUT_PROCEDURE MAIN->B thru=D ["B", "C", "D"])",
                                R"(SORT_INPUT_PROCEDURE_THRU MAIN->D thru=D ["B", "C", "D"])",
                                R"(SORT_OUTPUT_PROCEDURE MAIN->C)",
                                R"(SORT_OUTPUT_PROCEDURE MAIN->A thru=A ["A"])",
                                R"(SORT_OUTPUT_PROCEDURE_THRU MAIN->A thru=A ["A"])",
                                R"(MERGE_OUTPUT_PROCEDURE MAIN->C thru=X ["C", "X"])",
                                R"(MERGE_OUTPUT_PROCEDURE_THRU MAIN->X thru=X ["C", "X"])",
                            }));
  EXPECT_EQ(c.edges[0].location, SourceLocation(4, 12));
}

std::shared_ptr<models::PerformStatement> perform(std::optional<std::string> target,
                                                  std::optional<std::string> thru = std::nullopt,
                                                  std::optional<std::string> type = std::nullopt,
                                                  std::string until = "") {
  auto stmt = std::make_shared<models::PerformStatement>(SourceLocation(9, 12));
  stmt->target_paragraph = std::move(target);
  stmt->thru_paragraph = std::move(thru);
  stmt->perform_type = std::move(type);
  // An empty text leaves the condition pointer unset, which is how a row says that there is no
  // UNTIL phrase.
  if (!until.empty()) stmt->until_condition = std::make_shared<models::Condition>(until, Names{});
  return stmt;
}

std::shared_ptr<models::GoStatement> go_to(std::optional<std::string> target, Names targets = {},
                                           std::optional<std::string> depending = std::nullopt) {
  auto stmt = std::make_shared<models::GoStatement>(SourceLocation(10, 12));
  stmt->target_paragraph = std::move(target);
  stmt->target_paragraphs = std::move(targets);
  stmt->depending_on_variable = std::move(depending);
  return stmt;
}

TEST(EdgeCollectorPerformGoTo, EdgeTable) {
  struct Case {
    const char* name;
    models::NodePtr stmt;
    Names edges;
  };
  // With THRU, the condition appears on the first edge only, while the loop flag and type appear
  // on both. The loop words match in upper case: "until" keeps its type but gets neither flag nor
  // condition. For GO TO, the DEPENDING variable selects the target list, so P9 with an empty list
  // yields nothing, whereas an empty name inside the list still yields an edge.
  const Case cases[] = {
      {"plain", perform("b"), {"PERFORM MAIN->B"}},
      {"thru",
       perform("b", "d"),
       {R"(PERFORM MAIN->B thru=D ["B", "C", "D"])",
        R"(PERFORM_THRU MAIN->D thru=D ["B", "C", "D"])"}},
      {"thru itself",
       perform("A", "a"),
       {R"(PERFORM MAIN->A thru=A ["A"])", R"(PERFORM_THRU MAIN->A thru=A ["A"])"}},
      {"until",
       perform("B", std::nullopt, "UNTIL", "WS-EOF = 'Y'"),
       {"PERFORM MAIN->B if WS-EOF = 'Y' loop type=UNTIL"}},
      {"varying thru",
       perform("B", "C", "VARYING", "I > 10"),
       {R"(PERFORM MAIN->B thru=C ["B", "C"] if I > 10 loop type=VARYING)",
        R"(PERFORM_THRU MAIN->C thru=C ["B", "C"] loop type=VARYING)"}},
      {"times", perform("B", std::nullopt, "TIMES"), {"PERFORM MAIN->B loop type=TIMES"}},
      {"no loop word keeps no condition",
       perform("B", std::nullopt, "until", "X = 1"),
       {"PERFORM MAIN->B type=until"}},
      {"inline", perform(std::nullopt, "C", "UNTIL", "X = 1"), {}},
      {"empty target", perform("", "C"), {}},
      {"go to", go_to("p2", {"p2"}), {"GOTO MAIN->P2"}},
      {"depending",
       go_to(std::nullopt, {"p1", "", "P3"}, "ws-i"),
       {"GOTO_DEPENDING MAIN->P1 if DEPENDING ON ws-i",
        "GOTO_DEPENDING MAIN-> if DEPENDING ON ws-i",
        "GOTO_DEPENDING MAIN->P3 if DEPENDING ON ws-i"}},
      {"depending without targets", go_to("P9", {}, "WS-I"), {}},
      {"bare go to", go_to(std::nullopt), {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Collected c;
    if (auto p = std::dynamic_pointer_cast<models::PerformStatement>(test.stmt)) {
      c.collector.process_perform(*p, "MAIN");
    } else {
      // The cast result is dereferenced unchecked, so a row that isn't a PERFORM must hold a
      // GoStatement.
      c.collector.process_goto(*std::dynamic_pointer_cast<models::GoStatement>(test.stmt), "MAIN");
    }
    EXPECT_EQ(c.edge_lines(), test.edges);
    for (const FlowEdge& edge : c.edges)
      EXPECT_EQ(edge.location, test.stmt->location);
  }
}

TEST(EdgeCollectorPerformGoTo, ThruEdgesOwnTheirMemberLists) {
  Collected c;
  c.collector.process_perform(*perform("B", "D"), "MAIN");
  ASSERT_EQ(c.edges.size(), 2u);
  // Changes the list of the first edge only. If the two edges shared one list, Z would also turn
  // up in the second.
  c.edges[0].range_members.push_back("Z");
  EXPECT_EQ(c.edges[1].range_members, (Names{"B", "C", "D"}));
}

TEST(EdgeCollectorCancelAlter, MappingsAndAlteredGoTos) {
  Collected c;
  models::CancelStatement cancel(SourceLocation(11, 12));
  // Five names produce three records: the two that are empty once unquoted are dropped, and the
  // doubly quoted one comes out as x.
  cancel.program_names = {"'Sub1'", "''", "\"\"", "WS-PROG", "\"'x'\""};
  c.collector.process_cancel(cancel, "MAIN");
  Names texts;
  for (const Json& mapping : c.cancellations)
    texts.push_back(core::json::dumps(mapping));
  const std::string location = R"("location": {"line": 11, "column": 12})";
  EXPECT_EQ(texts, (Names{R"({"program": "Sub1", "cancelled_from": "MAIN", )" + location + "}",
                          R"({"program": "WS-PROG", "cancelled_from": "MAIN", )" + location + "}",
                          R"({"program": "x", "cancelled_from": "MAIN", )" + location + "}"}));
  EXPECT_TRUE(c.edges.empty());

  models::AlterStatement alter(SourceLocation(12, 12));
  // An ALTER edge starts at the altered paragraph, not at the paragraph holding the statement, so
  // ELSEWHERE appears in neither line. Empty names are not filtered out here, unlike in CANCEL.
  alter.alterations = {{"p1", "p2"}, {"", ""}};
  c.collector.process_alter(alter, "ELSEWHERE");
  EXPECT_EQ(c.edge_lines(), (Names{"ALTER P1->P2", "ALTER ->"}));
}

}  // namespace
}  // namespace ostrevan::analysis::program_flow
