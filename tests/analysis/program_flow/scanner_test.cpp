// Procedure collection, entry points, exit records, terminators and the paragraph work stack.
#include <gtest/gtest.h>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::flow_trees {
namespace {

// Checks on small hand-built trees how procedures are collected, named and scanned, and when a
// paragraph counts as an entry point or as terminating. Collection makes one node per distinct
// upper-cased name; scanning adds counts to the nodes it finds, so collect_procedures has to come
// before scan_statements, and run covers both. Results gather in f.c, where a repeated collection
// adds no procedure or entry point twice. The last tests follow the work stack through nested,
// shared and null statements.
TEST(ProcedureScannerCollect, OrderAndNamingTable) {
  struct Case {
    const char* name;
    DivisionPtr division;
    Names nodes;
  };
  // A section and its paragraphs are placed together at the section's line: INNER at 51 precedes
  // PARA-A at 50 because its section, also at 50, wins the tie. In the last case S2's DUP repeats
  // a paragraph and s1 repeats a section, so both are dropped.
  const Case cases[] = {
      {"empty division", division({}), {}},
      {"section before paragraph on the same line",
       division({paragraph("para-a", {}, 50)}, {section("Main", {paragraph("inner", {}, 51)}, 50)}),
       {"MAIN:SECTION", "INNER:PARAGRAPH", "PARA-A:PARAGRAPH"}},
      {"sorted by line, sections keep their paragraphs' list order",
       division({paragraph("LAST", {}, 90), paragraph("FIRST", {}, 10)},
                {section("S2", {paragraph("Z", {}, 72), paragraph("Y", {}, 71)}, 70),
                 section("S1", {}, 30)}),
       {"FIRST:PARAGRAPH", "S1:SECTION", "S2:SECTION", "Z:PARAGRAPH", "Y:PARAGRAPH",
        "LAST:PARAGRAPH"}},
      {"unnamed section keeps its paragraphs in place",
       division({paragraph("AFTER", {}, 40)}, {section("", {paragraph("P1", {}, 21)}, 20)}),
       {"P1:PARAGRAPH", "AFTER:PARAGRAPH"}},
      {"section '.' gets a node, paragraphs '' and '.' do not",
       division({paragraph("", {}, 2), paragraph(".", {}, 3)},
                {section(".", {paragraph(".", {}, 11), paragraph("", {}, 12)}, 10)}),
       {".:SECTION"}},
      {"first occurrence of a name wins",
       division({}, {section("S1", {paragraph("dup", {}, 11)}, 10),
                     section("S2", {paragraph("DUP", {}, 21), paragraph("s1", {}, 22)}, 20)}),
       {"S1:SECTION", "DUP:PARAGRAPH", "S2:SECTION"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Flow f;
    f.scanner.collect_procedures(*test.division);
    EXPECT_EQ(f.node_names(), test.nodes);
    Names ordered;
    // Cutting at the colon turns MAIN:SECTION into MAIN, as ordered_procedures holds bare names in
    // node order.
    for (const auto& n : test.nodes)
      ordered.push_back(n.substr(0, n.find(':')));
    EXPECT_EQ(f.c.ordered_procedures, ordered);
    f.scanner.collect_procedures(*test.division);
    EXPECT_EQ(f.c.ordered_procedures, ordered) << "a second call adds nothing";
  }
}

TEST(ProcedureScannerCollect, MissingLocationIsAnError) {
  auto d = division({paragraph("A", {})});
  // Collection orders by line, so a paragraph without a location throws instead of getting a
  // default place.
  d->paragraphs.push_back(std::make_shared<CobolParagraph>("B", std::nullopt));
  Flow f;
  EXPECT_THROW(f.scanner.collect_procedures(*d), core::exceptions::ValueError);
}

TEST(ProcedureScannerScan, SharedNamesCountIntoOneNodeAndUnscannedParagraphsCountNothing) {
  auto d = division({paragraph("", {plain(), plain()}), paragraph(".", {plain()}),
                     paragraph("Mixed-Case", {plain("ADD")})},
                    {section("S1", {paragraph("Dup", {plain()}), paragraph("s1", {plain()})}),
                     section("S2", {paragraph("DUP", {plain(), plain("")})})});
  Flow f;
  f.run(*d);
  EXPECT_EQ(f.node("DUP").statement_count, 3);
  // This count is the number of statements of that type, not the 0 or 1 of std::map. The
  // blank-typed third statement does not add to it.
  EXPECT_EQ(f.node("DUP").statement_types.count("MOVE"), 2);
  EXPECT_EQ(f.node("S1").procedure_type, "SECTION");
  // Paragraph s1 shares its upper-cased name with section S1, so its statement counts into the
  // section's node.
  EXPECT_EQ(f.node("S1").statement_count, 1);
  EXPECT_EQ(f.node("MIXED-CASE").statement_types.count("ADD"), 1);
  EXPECT_EQ(f.scanner.current_procedure(), "MIXED-CASE") << "top-level paragraphs come last";
  std::int64_t total = 0;
  for (const auto& n : f.c.nodes)
    total += n->statement_count;
  // The tree holds eight statements; the three under "" and "." have no node to count into, which
  // leaves 3 + 1 + 1.
  EXPECT_EQ(total, 5);

  Flow uncollected;
  // Scanning looks nodes up but does not create them.
  uncollected.scanner.scan_statements(*d);
  EXPECT_TRUE(uncollected.c.nodes.empty());
  EXPECT_TRUE(uncollected.c.terminating_paragraphs.empty());
}

TEST(ProcedureScannerEntries, ContainingParagraphRecordedOnce) {
  auto entry = [](std::optional<std::string> name, std::optional<std::string> paragraph) {
    auto s = std::make_shared<EntryStatement>(at());
    s->entry_name = std::move(name);
    // The recorded name comes from this field, not from the paragraph that encloses the statement.
    s->section_name = std::move(paragraph);
    return s;
  };
  auto program = std::make_shared<CobolProgram>("PROG");
  // P2 and P3 drop out because their entry names are blank once quotes and spaces are ignored,
  // ALT4 and ALT5 because they have no paragraph name. ALT6 is found inside the IF, and its
  // paragraph is trimmed and upper-cased.
  program->procedure_division =
      division({paragraph("P1", {entry("'ALT1'", "P1"), entry("ALT2", "P1"), entry("'  \"'", "P2"),
                                 entry("", "P3"), entry("ALT4", std::nullopt), entry("ALT5", "  "),
                                 if_("A = 1", {entry("ALT6", "  lower-Para ")})})});
  Flow f;
  f.scanner.collect_entry_points(*program);
  f.scanner.collect_entry_points(*program);
  EXPECT_EQ(f.c.entry_points, (Names{"P1", "LOWER-PARA"}));
}

TEST(ProcedureScannerExits, FirstExitStatementWins) {
  flow::FlowNode node("P", "PARAGRAPH", std::nullopt);
  flow::ProcedureScanner::_record_exit_statement(node, "GOBACK", SourceLocation(3, 12));
  flow::ProcedureScanner::_record_exit_statement(node, "STOP RUN", SourceLocation(4, 12));
  EXPECT_EQ(node.exit_statement_kind, "GOBACK");
  EXPECT_EQ(node.exit_statement_location, SourceLocation(3, 12));
}

TEST(ProcedureScannerExits, TerminatorTable) {
  auto bare_go = std::make_shared<GoStatement>(at());
  // The kind is matched with case, and only the statement itself is judged: a STOP inside an IF
  // does not make the IF a terminator. GO TO with DEPENDING can fall through, so it is false.
  const std::pair<NodePtr, bool> cases[] = {
      {goback(), true},
      {stop("RUN"), true},
      {stop("run"), false},
      {stop("LITERAL"), false},
      {exit_stmt("PROGRAM"), true},
      {exit_stmt("program"), false},
      {exit_stmt("PARAGRAPH"), false},
      {exit_stmt(std::nullopt), false},
      {go_to("P1"), true},
      {go_to_depending({"P1", "P2"}, "X"), false},
      {bare_go, false},
      {if_("A > B", {stop()}), false},
      {plain(), false},
      {nullptr, false},
  };
  for (const auto& [stmt, expected] : cases) {
    SCOPED_TRACE(stmt ? std::string(stmt->class_name()) : "null");
    EXPECT_EQ(flow::ProcedureScanner::_is_terminator(stmt.get()), expected);
  }
}

TEST(ProcedureScannerWorkStack, VisitOrderOnceOnlyAndSkippedEntries) {
  auto shared = call("TWICE");
  auto s = call("S");
  s->on_exception = list({call("B"), shared});
  s->children = {};
  // Handler bodies are walked before the next sibling, so B and TWICE precede E. TWICE is then
  // already visited, and null is skipped. The untyped statement counts without a type: 4 calls + 1
  // = 5.
  auto d = division({paragraph("P", {s, call("E"), shared, nullptr, shared, plain(std::nullopt)})});
  Flow f;
  f.run(*d);
  Names programs;
  for (const auto& mapping : f.c.external_calls)
    programs.push_back(mapping["program"]);
  EXPECT_EQ(programs, (Names{"S", "B", "TWICE", "E"}));
  EXPECT_EQ(f.node("P").statement_count, 5);
  EXPECT_EQ(f.node("P").call_count, 4);
  EXPECT_EQ(f.node("P").statement_types.count("CALL"), 4);
  EXPECT_EQ(f.node("P").statement_types.size(), 1u);
}

TEST(ProcedureScannerWorkStack, TerminatingParagraphs) {
  // A terminator counts at any position in the paragraph's own list, as FIRST shows, but not when
  // nested.
  auto d = division({paragraph("EMPTY", {}), paragraph("FIRST", {stop(), plain()}),
                     paragraph("NESTED", {if_("A = 1", {stop()}), plain()}),
                     paragraph("LAST", {plain(), go_to("FIRST")})});
  Flow f;
  f.run(*d);
  EXPECT_EQ(f.c.terminating_paragraphs, (std::set<std::string>{"FIRST", "LAST"}));
  EXPECT_EQ(f.node("EMPTY").statement_count, 0);
}

// A paragraph whose statements nest 100,000 levels deep, alternating IF and READ AT END, scanned
// on a thread with a 256 KiB stack.
TEST(ProcedureScannerWorkStack, DeepNestingOnASmallStack) {
  std::int64_t count = 0;
  ASSERT_TRUE(run_on_small_stack([&count] {
    // Building, scanning and freeing the tree all happen on the small stack. A recursive walk
    // would have under 3 bytes per level there.
    auto d = division({paragraph("DEEP", {deep_statement(100000)})});
    Flow f;
    f.run(*d);
    count = f.node("DEEP").statement_count;
  }));
  // One statement per level, plus the innermost one.
  EXPECT_EQ(count, 100001);
}

}  // namespace
}  // namespace ostrevan::flow_trees
