/*
 * Checks how paragraphs are grouped into clones and how the groups end up in the redundancy
 * report. The first tests build small trees by hand and call the grouping steps directly, while
 * the later ones parse COBOL text and run the whole analysis. Exact copies are grouped first as
 * TYPE_1; the names in those groups are then withheld, and what remains is compared with its
 * identifiers renumbered to give TYPE_2. Expected groups are written as short strings, so type,
 * statement count, member order and group order are checked together.
 */
#include "ostrevan/analysis/redundancy/redundancy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/cobol_source.hpp"
#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan::flow_trees {
namespace {

using analysis::redundancy::CloneGroup;
using analysis::redundancy::RedundancyAnalyzer;
using analysis::redundancy::RedundancyReport;

// "TYPE_1 3 A,B" per group.
Names groups_of(const std::vector<CloneGroup>& groups) {
  Names out;
  for (const CloneGroup& group : groups) {
    // The count is that of the group's statements, not its members: three copies of a
    // three-statement paragraph still print 3.
    std::string line = group.clone_type + " " + std::to_string(group.statement_count) + " ";
    for (std::size_t i = 0; i < group.members.size(); ++i)
      line += (i ? "," : "") + group.members[i].name;
    out.push_back(line);
  }
  return out;
}

NodePtr move(std::string from, std::string to) {
  auto s = std::make_shared<PlainStatement>("MOVE");
  s->operands = Names{std::move(from), std::move(to)};
  return s;
}

// `leaves` MOVE statements over the names `a` and `b`, the same pattern whatever the names.
StatementList body(int leaves, const std::string& a = "WS-A", const std::string& b = "WS-B") {
  StatementList out;
  // body(3) yields the operand pairs (WS-B, '0'), (WS-A, WS-B) and (WS-B, '2'). The literal
  // carries the index, and literals are never renumbered, so renamed bodies match only through
  // their identifiers.
  for (int i = 0; i < leaves; ++i)
    out.push_back(i % 2 ? move(a, b) : move(b, "'" + std::to_string(i) + "'"));
  return out;
}

// One MOVE per name, each into the next: `count` names, all with `prefix`.
StatementList chain(int count, const std::string& prefix) {
  StatementList out;
  // A chain of n names has n - 1 statements, so chain(40) gives a count of 39.
  for (int i = 0; i + 1 < count; ++i)
    out.push_back(move(prefix + std::to_string(i), prefix + std::to_string(i + 1)));
  return out;
}

// One division with the groups expected from it; the order of the strings matters as well as their
// content.
struct GroupCase {
  const char* what;
  DivisionPtr division;
  int min_clone_statements;
  Names groups;
};

TEST(RedundancyAnalyzer, FindsAndOrdersCloneGroups) {
  std::vector<GroupCase> cases;
  cases.push_back(
      {"three identical paragraphs",
       division({paragraph("A", body(3)), paragraph("B", body(3)), paragraph("C", body(3))}),
       3,
       {"TYPE_1 3 A,B,C"}});
  cases.push_back({"consistently renamed copies are type 2 only",
                   division({paragraph("A", body(3)), paragraph("B", body(3, "X", "Y"))}),
                   3,
                   {"TYPE_2 3 A,B"}});
  // A and B are taken by the exact group, so C is alone when the type-2 pass runs, although its
  // pattern equals theirs.
  cases.push_back({"a renamed copy of an exact pair has no partner",
                   division({paragraph("A", body(3)), paragraph("B", body(3)),
                             paragraph("C", body(3, "X", "Y"))}),
                   3,
                   {"TYPE_1 3 A,B"}});
  // C and D differ in their names, so they are no exact pair, but both renumber to the same text.
  // A and B share that text too and stay out because their names are already withheld.
  cases.push_back({"two renamed copies pair up after the exact group",
                   division({paragraph("A", body(3)), paragraph("B", body(3)),
                             paragraph("C", body(3, "X", "Y")), paragraph("D", body(3, "P", "Q"))}),
                   3,
                   {"TYPE_1 3 A,B", "TYPE_2 3 C,D"}});
  cases.push_back({"a small exact pair is neither reported nor offered to type 2",
                   division({paragraph("A", body(2)), paragraph("B", body(2)),
                             paragraph("C", body(2, "X", "Y"))}),
                   2,
                   {"TYPE_1 2 A,B"}});
  // The two short P1 paragraphs form an exact pair of 2, below the minimum of 3, so it is not
  // reported. Their name is withheld all the same, which also removes the P1 of S3. X then has no
  // partner, though its four statements match that P1 after renaming. Filtering by size before
  // withholding names would report a type-2 group here.
  cases.push_back(
      {"withheld by name before the size filter",
       division({paragraph("X", body(4, "M", "N"))}, {section("S1", {paragraph("P1", body(2))}),
                                                      section("S2", {paragraph("P1", body(2))}),
                                                      section("S3", {paragraph("P1", body(4))})}),
       3,
       {}});
  // The groups are first met in the order B, A, C and come out as C, A, B, so the statement count
  // decides, not the order met.
  cases.push_back(
      {"larger groups first, then by first member",
       division({paragraph("B-PARA", body(3)), paragraph("A-PARA", body(4)),
                 paragraph("C-PARA", body(5)), paragraph("B-2", body(3)), paragraph("A-2", body(4)),
                 paragraph("C-2", body(5)), paragraph("C-3", body(5))}),
       3,
       {"TYPE_1 5 C-PARA,C-2,C-3", "TYPE_1 4 A-PARA,A-2", "TYPE_1 3 B-PARA,B-2"}});
  // Members keep the order in which they were collected, so Z stands before A inside its group.
  cases.push_back({"the first member is the first collected, not the smallest name",
                   division({paragraph("Z", body(3)), paragraph("A", body(3)),
                             paragraph("M", body(4)), paragraph("N", body(4))}),
                   3,
                   {"TYPE_1 4 M,N", "TYPE_1 3 Z,A"}});
  // Collection takes the paragraphs of sections before the top-level ones, the reverse of the
  // statement walk's order. This decides which member comes first in a group.
  cases.push_back(
      {"sectioned paragraphs come first",
       division({paragraph("TOP-1", body(3))}, {section("S", {paragraph("S-PARA", body(3))})}),
       3,
       {"TYPE_1 3 S-PARA,TOP-1"}});
  // The minimum of 0 rules out the size filter as the reason for the empty result. The unnamed
  // paragraph would otherwise pair with A, E1 with E2, and I1 with I2, whose IF holds no statement
  // to count.
  cases.push_back({"the implicit paragraph and paragraphs without leaves take no part",
                   division({paragraph("", body(3)), paragraph("A", body(3)), paragraph("E1", {}),
                             paragraph("E2", {}), paragraph("I1", list({if_("X", {})})),
                             paragraph("I2", list({if_("X", {})}))}),
                   0,
                   {}});
  // The type-1 group of 3 stands before the type-2 group of 4, so the clone type outranks the
  // size. Two different paragraphs are called Q; each pairs with the top-level paragraph of its
  // own length, S with 4 and T with 3.
  cases.push_back({"type-2 groups keep the order met among the paragraphs offered",
                   division({paragraph("S", body(4, "P", "Q")), paragraph("T", body(3, "P", "Q"))},
                            {section("S0", {paragraph("P1", body(3)), paragraph("P2", body(3))}),
                             section("S1", {paragraph("Q", body(4, "X", "Y"))}),
                             section("S2", {paragraph("Q", body(3, "X", "Y"))})}),
                   3,
                   {"TYPE_1 3 P1,P2", "TYPE_2 4 Q,S", "TYPE_2 3 Q,T"}});
  // B and C use the same names and so form an exact pair, which leaves A without a partner.
  cases.push_back({"paragraphs without leaves before the others change nothing",
                   division({paragraph("E1", {}), paragraph("I1", list({if_("X", {})})),
                             paragraph("A", body(3)), paragraph("B", body(3, "X", "Y")),
                             paragraph("C", body(3, "X", "Y"))}),
                   3,
                   {"TYPE_1 3 B,C"}});
  // Each of the first three paragraphs has to run from ID1 to ID40. If numbering went on from one
  // paragraph to the next, B would start at ID41 and match nothing. D has one name fewer, so 38
  // statements, and stays out.
  cases.push_back({"many names are numbered afresh in each paragraph",
                   division({paragraph("A", chain(40, "WS-A-")), paragraph("B", chain(40, "B")),
                             paragraph("C", chain(40, "WS-C-")), paragraph("D", chain(39, "D"))}),
                   3,
                   {"TYPE_2 39 A,B,C"}});
  cases.push_back({"names are upper-cased",
                   division({paragraph("a-para", body(3)), paragraph("b-Para", body(3))}),
                   3,
                   {"TYPE_1 3 A-PARA,B-PARA"}});
  // The sharp s becomes two letters in upper case, so the name grows; mapping byte by byte could
  // not produce STRASSE.
  cases.push_back({"names are upper-cased beyond ASCII",
                   division({paragraph("straße", body(3)), paragraph("größe", body(3))}),
                   3,
                   {"TYPE_1 3 STRASSE,GRÖSSE"}});
  // The exact group withholds P1, and the top-level p1 is the same name once upper-cased. That
  // leaves Z alone, so no type-2 group appears.
  cases.push_back({"a name is withheld whatever its case",
                   division({paragraph("p1", body(3, "X", "Y")), paragraph("Z", body(3, "U", "V"))},
                            {section("S1", {paragraph("P1", body(3))}),
                             section("S2", {paragraph("P2", body(3))})}),
                   3,
                   {"TYPE_1 3 P1,P2"}});
  // Even with a minimum of 0 the smallest reportable group has one statement, since paragraphs
  // without leaves take no part.
  for (int min : {0, 1}) {
    cases.push_back({"a minimum of 0 or 1 reports one-leaf groups",
                     division({paragraph("A", body(1)), paragraph("B", body(1))}),
                     min,
                     {"TYPE_1 1 A,B"}});
  }
  // The minimum is inclusive: the pair of 3 passes and the pair C, D of 2 is dropped.
  cases.push_back({"a count equal to the minimum is reported",
                   division({paragraph("A", body(3)), paragraph("B", body(3)),
                             paragraph("C", body(2)), paragraph("D", body(2))}),
                   3,
                   {"TYPE_1 3 A,B"}});
  for (const GroupCase& c : cases) {
    // The grouping step needs only the division and the minimum, so no program has to be built or
    // parsed.
    EXPECT_EQ(
        groups_of(RedundancyAnalyzer::_find_clone_groups(*c.division, c.min_clone_statements)),
        c.groups)
        << c.what;
  }
}

// Grouping on its own drops nothing and does not sort by size: C stays as a group of one, and the
// group of 3 stands before that of 4. Removing singletons and ordering by size therefore have to
// happen after this step.
TEST(RedundancyAnalyzer, GroupingKeepsSingletonsAndMemberLocations) {
  DivisionPtr d = division(
      {paragraph("A", body(3), 10), paragraph("B", body(3), 20), paragraph("C", body(4), 30)});
  // The false argument asks for exact comparison, which is why the groups are labelled TYPE_1.
  const std::vector<CloneGroup> groups =
      RedundancyAnalyzer::_group_by_fingerprint(RedundancyAnalyzer::_collect_paragraphs(*d), false);
  EXPECT_EQ(groups_of(groups), (Names{"TYPE_1 3 A,B", "TYPE_1 4 C"}));
  EXPECT_EQ(groups[0].members[1].location, SourceLocation(20, 8));
}

// Without a PROCEDURE DIVISION there is nothing to group, yet the data items are still examined:
// both are declared, neither is used, so both are listed.
TEST(RedundancyAnalyzer, ProgramWithoutProcedureDivisionKeepsTheHostFindings) {
  const ParseResult parsed = parse_cobol(
      analysis_tests::fixed_format("IDENTIFICATION DIVISION.\nPROGRAM-ID. NOPROC.\nDATA DIVISION.\n"
                                   "WORKING-STORAGE SECTION.\n01 WS-A PIC X.\n01 WS-B PIC X.\n"),
      "noproc.cbl");
  const RedundancyReport report = RedundancyAnalyzer().analyze(*parsed.program);
  EXPECT_EQ(report.program_name, "NOPROC");
  EXPECT_TRUE(report.clone_groups.empty());
  EXPECT_EQ(report.total_variables, 2);
  EXPECT_EQ(report.unused_items.size(), 2u);
}

TEST(RedundancyAnalyzer, ReportsClonesOfParsedSource) {
  // Five source lines, six with the paragraph heading, which is why the expected locations advance
  // by six: 19, 25, 31, 37, 43, 49. Only MOVE, ADD and DISPLAY count as statements, because the IF
  // is a compound, so the count is 3.
  const std::string copy =
      "    MOVE 1 TO WS-A.\n    ADD WS-A TO WS-B.\n"
      "    IF WS-B > 10\n        DISPLAY 'BIG'\n    END-IF.\n";
  // ADD-C and ADD-D swap the roles of WS-C and WS-D, so they match only after renumbering. The
  // PERFORMs keep the clones from being listed as dead, leaving UNUSED-PARA as the one
  // unreferenced paragraph.
  const ParseResult parsed = analysis_tests::parse_program(
      "WORKING-STORAGE SECTION.\n01 WS-A PIC 9(4).\n01 WS-B PIC 9(4).\n01 WS-C PIC 9(4).\n"
      "01 WS-D PIC 9(4).\n01 WS-UNUSED PIC X.\n",
      "MAIN-PARA.\n    PERFORM ADD-1.\n    PERFORM ADD-2.\n    PERFORM ADD-3.\n"
      "    PERFORM ADD-C.\n    PERFORM ADD-D.\n    STOP RUN.\n"
      "ADD-1.\n" +
          copy + "ADD-2.\n" + copy + "ADD-3.\n" + copy +
          "ADD-C.\n    MOVE 1 TO WS-C.\n    ADD WS-C TO WS-D.\n"
          "    IF WS-D > 10\n        DISPLAY 'BIG'\n    END-IF.\n"
          "ADD-D.\n    MOVE 1 TO WS-D.\n    ADD WS-D TO WS-C.\n"
          "    IF WS-C > 10\n        DISPLAY 'BIG'\n    END-IF.\n"
          "UNUSED-PARA.\n    DISPLAY 'NEVER'.\n");
  const std::string missing =
      analysis_tests::missing_parsers(parsed, {"MOVE", "ADD", "IF", "DISPLAY", "PERFORM", "STOP"});
  // A statement kind without a parser would change the counts and groups, so the test is skipped
  // instead of failing for that reason.
  if (!missing.empty()) GTEST_SKIP() << "no parser for " << missing;
  // The report is compared as text, so key order and rounding count too. One dead paragraph of
  // seven gives 0.1429 and one unused variable of five gives 0.2. The cloned statements are 3
  // members times 3 plus 2 members times 3, which makes 15.
  EXPECT_EQ(
      core::json::dumps(RedundancyAnalyzer().analyze(*parsed.program).to_dict()),
      R"({"program_name": "TESTPGM", "dead_code": [{"name": "UNUSED-PARA", "type": "PARAGRAPH", )"
      R"("location": {"line": 49, "column": 8}, "reason": "unreferenced"}], "unused_variables": )"
      R"([{"name": "WS-UNUSED", "level": 1, "section": "WORKING-STORAGE", "location": {"line": )"
      R"(9, "column": 8}}], "clone_groups": [{"clone_type": "TYPE_1", "statement_count": 3, )"
      R"("members": [{"name": "ADD-1", "location": {"line": 19, "column": 8}}, {"name": )"
      R"("ADD-2", "location": {"line": 25, "column": 8}}, {"name": "ADD-3", "location": )"
      R"({"line": 31, "column": 8}}]}, {"clone_type": "TYPE_2", "statement_count": 3, )"
      R"("members": [{"name": "ADD-C", "location": {"line": 37, "column": 8}}, {"name": )"
      R"("ADD-D", "location": {"line": 43, "column": 8}}]}], "summary": {"total_procedures": )"
      R"(7, "dead_procedure_count": 1, "dead_ratio": 0.1429, "total_variables": 5, )"
      R"("unused_variable_count": 1, "unused_ratio": 0.2, "clone_group_count": 2, )"
      R"("cloned_statement_count": 15}})");
}

TEST(RedundancyAnalyzer, OperandsKeptInTheirOwnMembersStillTellStatementsApart) {
  // P-1 and P-3 differ only in variable names. P-2 changes a literal, P-4 the called program, and
  // Q-1 and Q-2 the SQL text. If the call target or the SQL were left out of the fingerprint, P-1
  // with P-4 or Q-1 with Q-2 would appear as an exact pair.
  const ParseResult parsed = analysis_tests::parse_program(
      "WORKING-STORAGE SECTION.\n01 WS-A PIC X.\n01 WS-B PIC X.\n01 WS-C PIC X.\n01 WS-D PIC X.\n",
      "P-1.\n    MOVE 'A' TO WS-A.\n    MOVE WS-A TO WS-B.\n    CALL 'SUB1' USING WS-B.\n"
      "P-2.\n    MOVE 'B' TO WS-A.\n    MOVE WS-A TO WS-B.\n    CALL 'SUB1' USING WS-B.\n"
      "P-3.\n    MOVE 'A' TO WS-C.\n    MOVE WS-C TO WS-D.\n    CALL 'SUB1' USING WS-D.\n"
      "P-4.\n    MOVE 'A' TO WS-A.\n    MOVE WS-A TO WS-B.\n    CALL 'SUB2' USING WS-B.\n"
      "Q-1.\n    EXEC SQL OPEN C1 END-EXEC.\n    MOVE SQLCODE TO WS-A.\n    DISPLAY WS-A.\n"
      "Q-2.\n    EXEC SQL CLOSE C1 END-EXEC.\n    MOVE SQLCODE TO WS-A.\n    DISPLAY WS-A.\n");
  const std::string missing =
      analysis_tests::missing_parsers(parsed, {"MOVE", "CALL", "EXEC", "DISPLAY"});
  if (!missing.empty()) GTEST_SKIP() << "no parser for " << missing;
  EXPECT_EQ(groups_of(RedundancyAnalyzer().analyze(*parsed.program).clone_groups),
            Names{"TYPE_2 3 P-1,P-3"});
}

}  // namespace
}  // namespace ostrevan::flow_trees
