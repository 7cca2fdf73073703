/*
 * Feeds MOVE statements to the parser and checks the node it fills, the token left at the cursor
 * and the diagnostics collected on the way. Tables cover forms that parse without errors; single
 * tests cover a missing TO, a missing target, a paragraph header inside the list, an empty stream
 * and a host that throws. A fixture turns the text into a token stream with a recording host, so
 * it is built first, parsed once and then inspected. The last table gives token texts straight to
 * _join_source_parts.
 */
#include "ostrevan/parsers/statements/gildrake.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "parsers/statements/statement_references.hpp"
#include "support/statement_fixture.hpp"

namespace {

using ostrevan::core::SourceFormat;
using ostrevan::models::MoveStatement;
using ostrevan::parsers::statements::_join_source_parts;
using ostrevan::parsers::statements::MoveStatementParser;
using ostrevan::test_support::data_statements;
using ostrevan::test_support::expect_references;
using ostrevan::test_support::ReferenceCase;
using ostrevan::test_support::StatementFixture;
using Strings = std::vector<std::string>;

// move_source and targets hold joined operand texts, not raw tokens, so their blanks follow the
// parser's spacing: WS-TAB (WS-I, 2) is expected as WS-TAB(WS-I, 2). The rows fill the members by
// position.
struct MoveCase {
  const char* source;
  bool corresponding;
  std::string move_source;
  Strings targets;
  // The token left at the cursor.
  std::string next;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MoveCase. A failing row then shows its statement instead of a dump of bytes.
void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.source;
}

class MoveForms : public ::testing::TestWithParam<MoveCase> {};

// A row with the right targets still fails if the parser has read one token too many or reported
// an error. Warnings are not compared here.
TEST_P(MoveForms, FillsTheNode) {
  const MoveCase& c = GetParam();
  StatementFixture f(c.source, data_statements());
  auto stmt = f.parse<MoveStatement>();
  // Stops the test on a null node, which the lines below would dereference.
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->corresponding, c.corresponding);
  EXPECT_EQ(stmt->source, c.move_source);
  EXPECT_EQ(stmt->targets, c.targets);
  // A closing period belongs to the statement: after MOVE A TO B C. nothing is left and the value
  // is <end>, while MOVE A TO B END-IF leaves END-IF for the enclosing statement.
  EXPECT_EQ(f.next_value(), c.next);
  EXPECT_TRUE(f.host.errors.empty());
}

// MOVE A TO F OF G IN H OF I, ELT (1) T(I, J) X(1:L) T (I) (2:3). shows where a target ends. OF
// and IN pull the next name into the same target, a group in parentheses is glued to the name
// before it, and a comma or a fresh name starts the next one. That gives five targets, the last
// being T(I)(2:3) with both groups.
INSTANTIATE_TEST_SUITE_P(
    RealForms, MoveForms,
    ::testing::Values(
        MoveCase{"MOVE A TO B C.", false, "A", {"B", "C"}, "<end>"},
        // Literals keep their quotes as written, prefix included.
        MoveCase{"MOVE 'ABC' TO WS-NAME.", false, "'ABC'", {"WS-NAME"}, "<end>"},
        MoveCase{"MOVE \"It''s\" TO WS-NAME.", false, "\"It''s\"", {"WS-NAME"}, "<end>"},
        MoveCase{"MOVE X'C1C2' TO WS-HEX.", false, "X'C1C2'", {"WS-HEX"}, "<end>"},
        MoveCase{"MOVE -1 TO WS-N.", false, "-1", {"WS-N"}, "<end>"},
        MoveCase{"MOVE 3.14 TO WS-PI.", false, "3.14", {"WS-PI"}, "<end>"},
        // Figurative constants.
        MoveCase{"MOVE SPACES TO WS-A WS-B.", false, "SPACES", {"WS-A", "WS-B"}, "<end>"},
        MoveCase{"MOVE HIGH-VALUES TO WS-KEY.", false, "HIGH-VALUES", {"WS-KEY"}, "<end>"},
        MoveCase{"MOVE ALL '*' TO WS-LINE.", false, "ALL '*'", {"WS-LINE"}, "<end>"},
        // Subscripts, reference modification, qualification and functions.
        MoveCase{"MOVE WS-TAB (WS-I, 2) TO WS-X (1:3).",
                 false,
                 "WS-TAB(WS-I, 2)",
                 {"WS-X(1:3)"},
                 "<end>"},
        MoveCase{"MOVE WS-X(WS-I + 1:2) TO WS-T(WS-J).",
                 false,
                 "WS-X(WS-I + 1:2)",
                 {"WS-T(WS-J)"},
                 "<end>"},
        MoveCase{"MOVE WS-A OF WS-GRP TO WS-B IN WS-OUT.",
                 false,
                 "WS-A OF WS-GRP",
                 {"WS-B IN WS-OUT"},
                 "<end>"},
        // Every receiving operand is one text: qualifiers at any depth, subscripts with or
        // without a blank before the parenthesis, reference modification.
        MoveCase{
            "MOVE FLD OF GRP-A TO FLD OF GRP-B.", false, "FLD OF GRP-A", {"FLD OF GRP-B"}, "<end>"},
        MoveCase{"MOVE 'ABCD' TO FLD IN GRP-A OTHER-FLD.",
                 false,
                 "'ABCD'",
                 {"FLD IN GRP-A", "OTHER-FLD"},
                 "<end>"},
        MoveCase{"MOVE A TO F OF G IN H OF I, ELT (1) T(I, J) X(1:L) T (I) (2:3).",
                 false,
                 "A",
                 {"F OF G IN H OF I", "ELT(1)", "T(I, J)", "X(1:L)", "T(I)(2:3)"},
                 "<end>"},
        MoveCase{"MOVE LENGTH OF WS-REC TO WS-LEN ELT OF TAB (IDX OF G).",
                 false,
                 "LENGTH OF WS-REC",
                 {"WS-LEN", "ELT OF TAB(IDX OF G)"},
                 "<end>"},
        MoveCase{
            "MOVE FUNCTION MAX(A (1), B) TO C.", false, "FUNCTION MAX(A(1), B)", {"C"}, "<end>"},
        // A qualifier that qualifies nothing is dropped, never a target.
        MoveCase{"MOVE A TO B OF.", false, "A", {"B"}, "<end>"},
        MoveCase{"MOVE FUNCTION UPPER-CASE(WS-X) TO WS-Y.",
                 false,
                 "FUNCTION UPPER-CASE(WS-X)",
                 {"WS-Y"},
                 "<end>"},
        MoveCase{"MOVE FUNCTION CURRENT-DATE (1:8) TO WS-DATE.",
                 false,
                 "FUNCTION CURRENT-DATE(1:8)",
                 {"WS-DATE"},
                 "<end>"},
        // A TO inside parentheses belongs to the source; a stray ")" leaves the depth at 0.
        MoveCase{"MOVE F(A TO B) TO C.", false, "F(A TO B)", {"C"}, "<end>"},
        MoveCase{"MOVE A ) TO B.", false, "A)", {"B"}, "<end>"},
        // CORRESPONDING, CORR, any letter case.
        MoveCase{"MOVE CORRESPONDING REC-IN TO REC-OUT.", true, "REC-IN", {"REC-OUT"}, "<end>"},
        MoveCase{"move corr rec-in to rec-out.", true, "rec-in", {"rec-out"}, "<end>"},
        // A literal or comma between targets is dropped.
        MoveCase{"MOVE 0 TO A, B 5 C.", false, "0", {"A", "B", "C"}, "<end>"},
        // The target list ends, token kept, at what starts or closes another statement.
        MoveCase{"MOVE A TO B ELSE MOVE C TO D", false, "A", {"B"}, "ELSE"},
        MoveCase{"MOVE A TO B END-IF", false, "A", {"B"}, "END-IF"},
        MoveCase{"MOVE A TO B END-READ", false, "A", {"B"}, "END-READ"},
        MoveCase{"MOVE A TO B WHEN OTHER", false, "A", {"B"}, "WHEN"},
        MoveCase{"MOVE A TO B THEN", false, "A", {"B"}, "THEN"},
        MoveCase{"MOVE A TO B DISPLAY B", false, "A", {"B"}, "DISPLAY"},
        MoveCase{"MOVE A TO B PERFORM P", false, "A", {"B"}, "PERFORM"},
        MoveCase{"MOVE A TO B GO TO P", false, "A", {"B"}, "GO"},
        MoveCase{"MOVE A TO B NOT AT END", false, "A", {"B"}, "NOT"},
        MoveCase{"MOVE A TO B AT END", false, "A", {"B"}, "AT"},
        MoveCase{"MOVE A TO B INVALID KEY", false, "A", {"B"}, "INVALID"},
        MoveCase{"MOVE A TO B ON SIZE ERROR", false, "A", {"B"}, "ON"},
        MoveCase{"MOVE A TO B END-MOVE", false, "A", {"B"}, "END-MOVE"},
        MoveCase{"MOVE A TO B GIVING C", false, "A", {"B"}, "GIVING"},
        // MOVE directly followed by TO: an empty source.
        MoveCase{"MOVE TO B.", false, "", {"B"}, "<end>"}));

class MoveReferences : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(MoveReferences, ListEveryOperandAndDataName) {
  expect_references(GetParam(), data_statements());
}

// The members are the statement, its verb, the operand texts and the data names inside those
// operands. Names repeat when the text repeats them, so FLD is listed twice in the first row.
// Literals, numbers and SPACES are operands but not data names: WS-TAB (WS-I, 2) yields WS-TAB and
// WS-I, without the 2.
INSTANTIATE_TEST_SUITE_P(
    Forms, MoveReferences,
    ::testing::Values(ReferenceCase{"MOVE FLD OF GRP-A TO FLD OF GRP-B.",
                                    "MOVE",
                                    {"FLD OF GRP-A", "FLD OF GRP-B"},
                                    {"FLD", "GRP-A", "FLD", "GRP-B"}},
                      ReferenceCase{"MOVE 'ABCD' TO FLD IN GRP-A OTHER-FLD.",
                                    "MOVE",
                                    {"'ABCD'", "FLD IN GRP-A", "OTHER-FLD"},
                                    {"FLD", "GRP-A", "OTHER-FLD"}},
                      ReferenceCase{"MOVE WS-TAB (WS-I, 2) TO X(1:L).",
                                    "MOVE",
                                    {"WS-TAB(WS-I, 2)", "X(1:L)"},
                                    {"WS-TAB", "WS-I", "X", "L"}},
                      ReferenceCase{"MOVE SPACES TO A.", "MOVE", {"SPACES", "A"}, {"A"}},
                      // A literal between targets is dropped.
                      ReferenceCase{
                          "MOVE 0 TO A, B 5 C.", "MOVE", {"0", "A", "B", "C"}, {"A", "B", "C"}}));

TEST(MoveParser, MatchesOnlyTheMoveVerb) {
  MoveStatementParser parser;
  // The temporary fixture lives until the end of the full expression, so its stream is still there
  // while matches reads it. Keeping a reference to the stream beyond this statement could leave it
  // dangling.
  EXPECT_TRUE(parser.matches(*StatementFixture("MOVE A TO B.", data_statements()).stream));
  EXPECT_TRUE(parser.matches(*StatementFixture("move a to b.", data_statements()).stream));
  EXPECT_FALSE(parser.matches(*StatementFixture("DISPLAY A.", data_statements()).stream));
}

// Without TO, the words up to the period all become the source, joined to A B. A node is still
// returned, so the caller gets a statement as well as the error.
TEST(MoveParser, MissingToIsReportedAndThePeriodStays) {
  StatementFixture f("MOVE A B.", data_statements());
  auto stmt = f.parse<MoveStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->source, "A B");
  EXPECT_TRUE(stmt->targets.empty());
  EXPECT_EQ(f.error_messages(), Strings{"MOVE statement requires TO before its target(s)"});
  ASSERT_EQ(f.context->errors.size(), 1u);
  // The error points at the verb, not at the place where TO was expected. It is read through the
  // context here, while other tests read the host's list.
  EXPECT_EQ(f.context->errors[0].location, ostrevan::models::SourceLocation(1, 1));
  EXPECT_EQ(f.next_value(), ".");
}

// With no TO to stop at, the verb DISPLAY has to end the source. A scan that ran on to the period
// would turn DISPLAY C into part of the MOVE.
TEST(MoveParser, MissingToDoesNotSwallowTheNextStatement) {
  StatementFixture f("MOVE A B DISPLAY C.", data_statements());
  auto stmt = f.parse<MoveStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->source, "A B");
  EXPECT_EQ(f.error_messages(), Strings{"MOVE statement requires TO before its target(s)"});
  EXPECT_EQ(f.next_value(), "DISPLAY");
}

// TO is present, so the parser reads a target list, finds it empty and takes the period. The
// second MOVE in the text proves this: it is the next token, with no period before it.
TEST(MoveParser, MissingTargetIsReportedAfterThePeriodIsConsumed) {
  StatementFixture f("  MOVE A TO. MOVE B TO C.", data_statements());
  auto stmt = f.parse<MoveStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->source, "A");
  EXPECT_TRUE(stmt->targets.empty());
  EXPECT_EQ(f.error_messages(), Strings{"MOVE statement requires at least one target after TO"});
  ASSERT_EQ(f.host.errors.size(), 1u);
  EXPECT_EQ(f.host.errors[0].location, ostrevan::models::SourceLocation(1, 3));
  EXPECT_EQ(f.next_value(), "MOVE");
}

// Fixed format is needed because the column marks a header. Eleven blanks put MOVE in column 12,
// in area B; seven put NEXT-PARA in column 8, in area A, where paragraph names begin. Going by its
// text alone, NEXT-PARA would pass for a second target, as the MOVE has no period.
TEST(MoveParser, TargetsEndAtAParagraphHeaderWithOneWarning) {
  StatementFixture f(
      "           MOVE WS-A TO WS-B\n"
      "       NEXT-PARA.\n"
      "           DISPLAY WS-B.\n",
      data_statements(SourceFormat::fixed));
  auto stmt = f.parse<MoveStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->targets, Strings{"WS-B"});
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
  ASSERT_EQ(f.host.warnings.size(), 1u);
  EXPECT_NE(f.host.warnings[0].find("NEXT-PARA"), std::string::npos);
  EXPECT_TRUE(f.host.errors.empty());
}

// Two diagnostics are expected: the warning for the statement cut short by the header and the
// error for the empty target list. The header token stays at the cursor.
TEST(MoveParser, AHeaderBeforeAnyTargetAlsoReportsTheMissingTarget) {
  StatementFixture f(
      "           MOVE WS-A TO\n"
      "       NEXT-PARA.\n",
      data_statements(SourceFormat::fixed));
  auto stmt = f.parse<MoveStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_TRUE(stmt->targets.empty());
  EXPECT_EQ(f.host.warnings.size(), 1u);
  EXPECT_EQ(f.error_messages(), Strings{"MOVE statement requires at least one target after TO"});
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

TEST(MoveParser, EmptyStreamGivesANodeAtTheFallbackLocation) {
  StatementFixture f("", data_statements());
  auto node = MoveStatementParser().parse(*f.stream);
  auto stmt = std::dynamic_pointer_cast<MoveStatement>(node);
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->location, ostrevan::models::SourceLocation(0, 0));
  EXPECT_EQ(stmt->source, "");
  EXPECT_EQ(f.error_messages(), Strings{"MOVE statement requires TO before its target(s)"});
}

TEST(MoveParser, FailFastHostTurnsTheReportIntoAParseError) {
  StatementFixture f("MOVE A B.", data_statements());
  // Has to be set before parse. In the fixture's default mode the same text gives a node and a
  // recorded error, as in the missing-TO test above.
  f.host.mode = ostrevan::core::ErrorMode::fail_fast;
  EXPECT_THROW(f.parse<MoveStatement>(), ostrevan::core::exceptions::ParseError);
}

// Through the PROCEDURE DIVISION parser and the project's registry: the faulty MOVE is reported
// through the context it attaches, and the paragraph goes on with the statements after it.
TEST(MoveParser, MissingToInsideAParagraphKeepsTheLaterStatements) {
  // Declared first and therefore destroyed last, so the factory stays in place for as long as the
  // division parser and the fixture exist.
  ostrevan::core::ScopedRegistryFactory factory(
      ostrevan::parsers::divisions::create_statement_registry);
  // The fixture has a host of its own. The error is looked up in this one, so it must have come by
  // way of the division parser.
  ostrevan::test_support::RecordingHost host;
  ostrevan::parsers::divisions::ProcedureDivisionParser division(&host);
  StatementFixture f(
      "           MOVE WS-A WS-B.\n"
      "           MOVE WS-C TO WS-D.\n"
      "           INITIALIZE WS-E.\n"
      "       NEXT-PARA.\n"
      "           MOVE 1 TO WS-F.\n",
      data_statements(SourceFormat::fixed));
  // A MOVE without TO leaves its period unread, so the paragraph loop has to get past that period
  // to reach the second MOVE. The header ends the paragraph and is not consumed.
  const auto records = division._parse_paragraph_statements(*f.stream);

  ASSERT_EQ(records.size(), 3u);
  auto first = std::dynamic_pointer_cast<MoveStatement>(records[0].statement);
  auto second = std::dynamic_pointer_cast<MoveStatement>(records[1].statement);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->source, "WS-A WS-B");
  EXPECT_TRUE(first->targets.empty());
  EXPECT_EQ(second->targets, Strings{"WS-D"});
  EXPECT_EQ(records[2].node_type, "InitializeStatement");
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].message, "MOVE statement requires TO before its target(s)");
  EXPECT_EQ(host.errors[0].location, ostrevan::models::SourceLocation(1, 12));
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

struct JoinCase {
  Strings parts;
  std::string joined;
};

void PrintTo(const JoinCase& c, std::ostream* out) {
  if (c.parts.empty()) *out << "<none>";
  for (const std::string& part : c.parts)
    *out << "[" << part << "]";
}

class JoinSourceParts : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinSourceParts, ReadsAsCobolText) {
  EXPECT_EQ(_join_source_parts(GetParam().parts), GetParam().joined);
}

// A minus sign is spaced by what stands before it. At the start, after an opening parenthesis or
// after a colon it sticks to the number, so TABLE ( - 1 ) gives TABLE(-1); after a name it gets a
// blank on both sides, as in A - 1. A comma has a blank after it but none before, and empty parts
// leave no double blank.
INSTANTIATE_TEST_SUITE_P(
    Examples, JoinSourceParts,
    ::testing::Values(JoinCase{{"WS-A", "OF", "WS-GRP"}, "WS-A OF WS-GRP"},
                      JoinCase{{"FUNCTION", "UPPER-CASE", "(", "WS-X", ")"},
                               "FUNCTION UPPER-CASE(WS-X)"},
                      JoinCase{{"TABLE", "(", "1", ",", "2", ")"}, "TABLE(1, 2)"},
                      JoinCase{{"WS-X", "(", "2", ":", "3", ")"}, "WS-X(2:3)"},
                      JoinCase{{"-", "1"}, "-1"}, JoinCase{{"A", "-", "1"}, "A - 1"},
                      JoinCase{{"TABLE", "(", "-", "1", ")"}, "TABLE(-1)"},
                      JoinCase{{"A", "(", "1", ")", "B"}, "A(1) B"},
                      JoinCase{{"WS-X", "(", "1", ":", "-", "2", ")"}, "WS-X(1:-2)"},
                      JoinCase{{"", "A", "", "B"}, "A B"}, JoinCase{{}, ""}));

}  // namespace
