/*
 * Checks the control-flow parsers by rendering each parsed statement to a compact string and
 * comparing it with the expected one, along with leftover tokens, warnings and errors. The
 * FlowCase tables feed one parameterized test that picks the parser by the verb at the cursor, and
 * the ReferenceCase tables do the same for operands and data names. Separate tests cover nesting
 * inside clause bodies and verbs without a parser. The last test parses extremely deep programs on
 * a thread with a small stack, passing input and results through a DeepRun.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/core/registry.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/statements/flow_parsers.hpp"
#include "support/flow_render.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan::parsers::statements {
namespace {

using test_support::render_statement;
using test_support::StatementFixture;

struct FlowCase {
  const char* name;
  const char* source;
  std::string rendered;
  // The tokens left in the stream.
  std::string rest = "";
  // A text every warning must hold in order, one per expected warning.
  std::vector<std::string> warnings = {};
  // Compared in full, unlike the warnings, which need only contain their expected text.
  std::vector<std::string> errors = {};
};

// GoogleTest finds this function through the namespace of its argument and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.name;
}

class FlowParserTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowParserTest, MembersAsWritten) {
  const FlowCase& c = GetParam();
  StatementFixture fixture(c.source);
  // The verb at the cursor selects the parser, so one test body serves IF, PERFORM, USE and the
  // rest.
  core::IStatementParser* parser = fixture.registry->find_parser(*fixture.stream);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(render_statement(parser->parse(*fixture.stream)), c.rendered);
  EXPECT_EQ(fixture.rest(), c.rest);
  // Ends the test on a wrong count, so the loop below can index both lists. The message allows for
  // an empty list, which happens when an expected warning never came.
  ASSERT_EQ(fixture.host.warnings.size(), c.warnings.size())
      << (fixture.host.warnings.empty() ? "" : fixture.host.warnings.front());
  for (std::size_t i = 0; i < c.warnings.size(); ++i)
    EXPECT_NE(fixture.host.warnings[i].find(c.warnings[i]), std::string::npos)
        << fixture.host.warnings[i];
  EXPECT_EQ(fixture.error_messages(), c.errors);
}

// An IF renders as its condition, then the THEN body, then the ELSE body, with [] for an empty one
// and a dash for a missing condition. In NestedElsePairsInnermost the first ELSE goes to IF B, and
// the second, finding that IF already complete, goes to IF A. An END-IF that meets an open inline
// PERFORM ends it with a warning and then closes the IF. END-READ matches no open statement, so it
// stays in the stream and the IF ends without a warning.
INSTANTIATE_TEST_SUITE_P(
    If, FlowParserTest,
    ::testing::Values(
        FlowCase{"Period", "IF A = 1 DISPLAY 'X' ELSE DISPLAY 'Y'. MOVE",
                 "IF(A = 1)[DISPLAY][DISPLAY]", "MOVE"},
        FlowCase{"ThenEndIf", "IF A > B THEN MOVE A TO B END-IF MOVE", "IF(A > B)[MOVE][]", "MOVE"},
        FlowCase{"EndIfPeriod", "IF A MOVE 1 TO B END-IF. X", "IF(A)[MOVE][]", "X"},
        FlowCase{"NextSentence", "if ws-eof next sentence else display 'x' end-if",
                 "IF(ws-eof)[NEXT-SENTENCE][display]"},
        FlowCase{"NestedElsePairsInnermost", "IF A IF B DISPLAY 1 ELSE DISPLAY 2 ELSE DISPLAY 3.",
                 "IF(A)[IF(B)[DISPLAY][DISPLAY]][DISPLAY]"},
        FlowCase{"ElseIfChain", "IF A = 1 MOVE 1 TO X ELSE IF A = 2 MOVE 2 TO X END-IF END-IF",
                 "IF(A = 1)[MOVE][IF(A = 2)[MOVE][]]"},
        FlowCase{"Combined", "IF (A = 1 OR 2) AND NOT B(I) NUMERIC CONTINUE END-IF",
                 "IF((A = 1 OR 2) AND NOT B(I) NUMERIC)[CONTINUE][]"},
        FlowCase{"MissingCondition",
                 "IF THEN CONTINUE END-IF",
                 "IF(-)[CONTINUE][]",
                 "",
                 {},
                 {"IF statement requires a condition"}},
        FlowCase{"StrayTerminatorOfOuterScope",
                 "IF A PERFORM UNTIL B DISPLAY 1 END-IF",
                 "IF(A)[PERFORM(;UNTIL;UNTIL B)[DISPLAY]][]",
                 "",
                 {"PERFORM at line 1 has no END-PERFORM: ended by END-IF at line 1"}},
        FlowCase{"ForeignTerminatorEndsAll", "IF A DISPLAY 1 END-READ", "IF(A)[DISPLAY][]",
                 "END-READ"}));

// After the bar comes the number of objects in each WHEN phrase: WHEN 'B' WHEN 'C' share one body
// and give 1,1, while three objects joined by ALSO give 3. An object is read in the light of its
// subject, so WS-EOF is a Condition under EVALUATE TRUE, whereas Z OF G compared with Y + 1 is an
// Identifier. An exclamation mark stands for NOT. In NestedInWhen the second WHEN also ends the
// open IF, without a warning.
INSTANTIATE_TEST_SUITE_P(
    Evaluate, FlowParserTest,
    ::testing::Values(
        FlowCase{"Identifier",
                 "EVALUATE WS-CODE WHEN 'A' DISPLAY 1 WHEN 'B' WHEN 'C' DISPLAY 2 "
                 "WHEN OTHER CONTINUE END-EVALUATE",
                 "EVALUATE(WS-CODE)WHEN(Literal:'A'|1)[DISPLAY]"
                 "WHEN(Literal:'B',Literal:'C'|1,1)[DISPLAY]OTHER[CONTINUE]"},
        FlowCase{"TrueWithConditions",
                 "EVALUATE TRUE WHEN A > 1 DISPLAY 1 WHEN WS-EOF DISPLAY 2 END-EVALUATE.",
                 "EVALUATE(TRUE)WHEN(Condition:A > 1|1)[DISPLAY]"
                 "WHEN(Condition:WS-EOF|1)[DISPLAY]"},
        FlowCase{"AlsoRangesAnyNot",
                 "EVALUATE X ALSO Y + 1 ALSO TRUE WHEN 1 THRU 5 ALSO ANY ALSO FALSE CONTINUE "
                 "WHEN NOT 'A' ALSO Z OF G ALSO B = C CONTINUE END-EVALUATE",
                 "EVALUATE(X,Y + 1,TRUE)WHEN(Range:1..5,Any,Literal:FALSE|3)[CONTINUE]"
                 "WHEN(!Literal:'A',Identifier:Z OF G,Condition:B = C|3)[CONTINUE]"},
        FlowCase{"Figurative", "EVALUATE A WHEN SPACES WHEN ZERO THROUGH 9 CONTINUE.",
                 "EVALUATE(A)WHEN(Literal:SPACES,Range:ZERO..9|1,1)[CONTINUE]"},
        FlowCase{"NestedInWhen", "EVALUATE A WHEN 1 IF B DISPLAY 1 WHEN 2 DISPLAY 2 END-EVALUATE",
                 "EVALUATE(A)WHEN(Literal:1|1)[IF(B)[DISPLAY][]]WHEN(Literal:2|1)[DISPLAY]"},
        FlowCase{"MissingWhen",
                 "EVALUATE A DISPLAY 1 END-EVALUATE",
                 "EVALUATE(A)",
                 "",
                 {"Unexpected 'DISPLAY' at line 1 in EVALUATE at line 1 before its first WHEN",
                  "Unexpected '1' at line 1 in EVALUATE"},
                 {"EVALUATE requires WHEN at line 1"}}));

// The procedure name comes first and is empty for an inline PERFORM, and a dash means that there
// is no loop. WS-N followed by TIMES is a repeat count and not a procedure, so that PERFORM is
// inline. VARYING shows its first UNTIL twice, once for the statement and once within its own
// phrase, while AFTER adds a further phrase. A period can end an inline PERFORM, but only with a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Perform, FlowParserTest,
    ::testing::Values(
        FlowCase{"OutOfLine", "PERFORM 100-INIT. MOVE", "PERFORM(100-INIT;-)", "MOVE"},
        FlowCase{"ThruTimes", "PERFORM P1 THRU P1-EXIT 3 TIMES MOVE",
                 "PERFORM(P1 THRU P1-EXIT;TIMES;3)", "MOVE"},
        FlowCase{"NumericName", "PERFORM 200 THROUGH 299", "PERFORM(200 THRU 299;-)"},
        FlowCase{"UntilWithTest", "PERFORM P1 WITH TEST AFTER UNTIL WS-EOF = 'Y'.",
                 "PERFORM(P1;UNTIL;TEST AFTER;UNTIL WS-EOF = 'Y')"},
        FlowCase{"VaryingAfter",
                 "PERFORM P1 VARYING I FROM 1 BY 1 UNTIL I > 10 AFTER J FROM I BY -1 UNTIL J < 1",
                 "PERFORM(P1;VARYING;UNTIL I > 10;VARYING I FROM 1 BY 1 UNTIL I > 10;"
                 "VARYING J FROM I BY -1 UNTIL J < 1)"},
        FlowCase{"InlineTimesByName", "PERFORM WS-N TIMES DISPLAY 1 END-PERFORM",
                 "PERFORM(;TIMES;WS-N)[DISPLAY]"},
        FlowCase{"InlineUntil",
                 "perform until ws-eof read f at end set ws-eof to true end-read end-perform",
                 "PERFORM(;UNTIL;UNTIL ws-eof)[READ]"},
        FlowCase{"InlineVaryingNested",
                 "PERFORM VARYING I FROM 1 BY 1 UNTIL I > N PERFORM P2 IF T(I) = 0 EXIT PERFORM "
                 "END-IF END-PERFORM",
                 "PERFORM(;VARYING;UNTIL I > N;VARYING I FROM 1 BY 1 UNTIL I > N)"
                 "[PERFORM(P2;-);IF(T(I) = 0)[EXIT(PERFORM)][]]"},
        FlowCase{"InlineNoLoop", "PERFORM DISPLAY 1 END-PERFORM.", "PERFORM(;-)[DISPLAY]"},
        FlowCase{"UntilExit", "PERFORM UNTIL EXIT CONTINUE END-PERFORM",
                 "PERFORM(;UNTIL;UNTIL EXIT)[CONTINUE]"},
        FlowCase{"InlineEndedByPeriod",
                 "PERFORM UNTIL A DISPLAY 1.",
                 "PERFORM(;UNTIL;UNTIL A)[DISPLAY]",
                 "",
                 {"PERFORM at line 1 has no END-PERFORM: ended by the period at line 1"}}));

// The AT of AT END is optional here too, so a bare END before the first WHEN opens the at-end
// body. Each WHEN keeps its own condition and body, and a period can stand in for END-SEARCH.
INSTANTIATE_TEST_SUITE_P(
    Search, FlowParserTest,
    ::testing::Values(
        FlowCase{"AtEndWhen",
                 "SEARCH T-ENTRY VARYING IDX AT END MOVE 'N' TO F WHEN T-KEY(IDX) = K "
                 "MOVE 'Y' TO F WHEN T-KEY(IDX) = SPACES NEXT SENTENCE END-SEARCH",
                 "SEARCH(T-ENTRY;VARYING IDX)AT-END[MOVE]WHEN(T-KEY(IDX) = K)[MOVE]"
                 "WHEN(T-KEY(IDX) = SPACES)[NEXT-SENTENCE]"},
        FlowCase{"AllWithoutAt",
                 "SEARCH ALL TBL END DISPLAY 1 WHEN K(X) = 1 AND L(X) = 2 CONTINUE.",
                 "SEARCH(TBL;ALL)AT-END[DISPLAY]WHEN(K(X) = 1 AND L(X) = 2)[CONTINUE]"}));

// A line break matters after EXIT: on one line EXIT PERFORM is a single statement, but with
// PERFORM on the next line EXIT ends and the PERFORM stays unread. GO TO A B without DEPENDING ON
// reports an error and still keeps both names. ENTRY and CANCEL drop the quotes of their literals,
// while STOP keeps them. USE treats ERROR and EXCEPTION as the same kind.
INSTANTIATE_TEST_SUITE_P(
    Simple, FlowParserTest,
    ::testing::Values(
        FlowCase{"GoTo", "GO TO P1. X", "GO(P1)", "X"}, FlowCase{"GoWithoutTo", "go p1", "GO(p1)"},
        FlowCase{"GoDepending", "GO TO P1, P2 P3 DEPENDING ON WS-IDX OF G",
                 "GO(P1,P2,P3;DEPENDING WS-IDX OF G)"},
        FlowCase{"BareGo", "GO TO.", "GO()"},
        FlowCase{"GoSeveralWithoutDepending",
                 "GO TO A B.",
                 "GO(A,B)",
                 "",
                 {},
                 {"GO TO with several procedures requires DEPENDING ON"}},
        FlowCase{"Alter", "ALTER P1 TO PROCEED TO P2, P3 TO P4.", "ALTER(P1>P2,P3>P4)"},
        FlowCase{"Exit", "EXIT.", "EXIT(-)"},
        FlowCase{"ExitProgram", "EXIT PROGRAM.", "EXIT(PROGRAM)"},
        FlowCase{"ExitPerformCycle", "EXIT PERFORM CYCLE", "EXIT(PERFORM CYCLE)"},
        FlowCase{"ExitThenPerformOnNextLine", "EXIT\nPERFORM P1", "EXIT(-)", "PERFORM P1"},
        FlowCase{"StopRun", "STOP RUN.", "STOP(RUN;-)"},
        FlowCase{"StopLiteral", "STOP 'WAIT'", "STOP(LITERAL;'WAIT')"},
        FlowCase{"Goback", "GOBACK.", "GOBACK"},
        FlowCase{"Entry", "ENTRY 'ALTENT' USING BY REFERENCE LK-A LK-B OF G.",
                 "ENTRY(ALTENT;LK-A,LK-B OF G;-)"},
        FlowCase{"Cancel", "CANCEL 'SUB1' WS-PGM \"SUB2\"", "CANCEL(SUB1,WS-PGM,SUB2)"},
        FlowCase{"UseError", "USE AFTER STANDARD ERROR PROCEDURE ON FILE-A FILE-B.",
                 "USE(EXCEPTION;FILE-A,FILE-B)"},
        FlowCase{"UseGlobalInput", "USE GLOBAL AFTER EXCEPTION PROCEDURE INPUT.",
                 "USE(EXCEPTION;GLOBAL;INPUT)"},
        FlowCase{"UseDebugging", "USE FOR DEBUGGING ON ALL PROCEDURES.",
                 "USE(DEBUGGING;ALL PROCEDURES)"},
        FlowCase{"UseReporting", "USE BEFORE REPORTING RPT-HEAD.", "USE(REPORTING;RPT-HEAD)"}));

// A READ AT END body (through the CALL handler reader here, the same clause-body reader) may
// hold an EVALUATE holding a PERFORM holding an IF.
TEST(FlowParserNesting, CompoundStatementsInsideClauseBodies) {
  StatementFixture fixture(
      "CALL 'SUB' ON EXCEPTION EVALUATE A WHEN 1 PERFORM UNTIL B IF C GO TO P9 END-IF "
      "END-PERFORM END-EVALUATE END-CALL");
  auto call = fixture.parse<models::CallStatement>();
  ASSERT_NE(call, nullptr);
  // Checks that the optional body exists before reading its size, and that it holds one statement
  // before taking the first.
  ASSERT_TRUE(call->on_exception);
  ASSERT_EQ(call->on_exception->size(), 1u);
  // The whole EVALUATE is a single statement of the handler. Its inner statements each close with
  // their own terminator, so END-CALL is left for the CALL.
  EXPECT_EQ(render_statement(call->on_exception->front()),
            "EVALUATE(A)WHEN(Literal:1|1)[PERFORM(;UNTIL;UNTIL B)[IF(C)[GO(P9)][]]]");
  EXPECT_EQ(fixture.rest(), "");
  EXPECT_TRUE(fixture.host.warnings.empty());
}

// A verb without a parser is skipped with its clauses, and its scope terminator goes with it
// rather than ending the statement around it.
TEST(FlowParserNesting, SkippedVerbKeepsItsTerminator) {
  // With just IF and CONTINUE registered, the READ in the source has no parser, while the
  // statements inside its clauses do.
  auto registry = std::make_shared<core::StatementParserRegistry>();
  registry->register_parser(std::make_shared<IfStatementParser>());
  registry->register_parser(std::make_shared<ContinueStatementParser>());
  StatementFixture fixture(
      "IF A READ F AT END CONTINUE NOT AT END CONTINUE END-READ CONTINUE END-IF",
      {.registry = registry});
  // The first two CONTINUEs come from the clauses of the skipped READ and the third follows
  // END-READ, yet all three land in the body of the IF. An END-READ left in the stream would have
  // ended the IF early, as in ForeignTerminatorEndsAll.
  EXPECT_EQ(render_statement(fixture.parse<models::IfStatement>()),
            "IF(A)[CONTINUE;CONTINUE;CONTINUE][]");
  EXPECT_EQ(fixture.rest(), "");
  // One warning covers the whole READ; its clauses and terminator add none.
  ASSERT_EQ(fixture.host.warnings.size(), 1u);
  EXPECT_EQ(fixture.host.warnings.front(),
            "Unsupported statement 'READ' at line 1 skipped inside a statement body: no parser is "
            "registered for this verb");
}

// Operands keep the source text, with quotes, qualifiers and subscripts, while data_references
// breaks it into single names and leaves out literals. "A OF G" is one operand but gives the names
// A and G.
struct ReferenceCase {
  const char* source;
  std::string statement_type;
  std::vector<std::string> operands;
  std::vector<std::string> data_references;
};

class FlowReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FlowReferenceTest, StatementTypeOperandsAndDataNames) {
  const ReferenceCase& c = GetParam();
  StatementFixture fixture(c.source);
  auto statement = fixture.parse<models::Statement>();
  ASSERT_NE(statement, nullptr);
  // The type is the full verb even if the source shortens it, so "GO P1" has the type GO TO.
  EXPECT_EQ(statement->statement_type, c.statement_type);
  EXPECT_EQ(statement->operands, c.operands);
  EXPECT_EQ(statement->data_references, c.data_references);
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, FlowReferenceTest,
    ::testing::Values(
        ReferenceCase{"IF A OF G = 'X' OR T(I) CONTINUE.",
                      "IF",
                      {"A OF G", "'X'", "T(I)"},
                      {"A", "G", "T", "I"}},
        ReferenceCase{
            "EVALUATE X WHEN Y THRU 3 CONTINUE.", "EVALUATE", {"X", "Y", "3"}, {"X", "Y"}},
        ReferenceCase{"PERFORM P1 THRU P2 VARYING I FROM J BY 1 UNTIL I > K",
                      "PERFORM",
                      {"P1", "P2", "I", "J", "1", "I", "K"},
                      {"I", "J", "I", "K"}},
        ReferenceCase{"SEARCH ALL TBL WHEN K(X) = 1 CONTINUE.",
                      "SEARCH ALL",
                      {"TBL", "K(X)", "1"},
                      {"TBL", "K", "X"}},
        ReferenceCase{"GO P1 P2 DEPENDING ON N.", "GO TO", {"P1", "P2", "N"}, {"N"}},
        ReferenceCase{"ALTER P1 TO P2.", "ALTER", {"P1", "P2"}, {}},
        ReferenceCase{"EXIT PROGRAM.", "EXIT", {}, {}}, ReferenceCase{"STOP RUN.", "STOP", {}, {}},
        ReferenceCase{"GOBACK.", "GOBACK", {}, {}},
        ReferenceCase{"NEXT SENTENCE", "NEXT SENTENCE", {}, {}},
        ReferenceCase{"ENTRY 'E1' USING A.", "ENTRY", {"'E1'", "A"}, {"A"}},
        ReferenceCase{"CANCEL 'S1' P.", "CANCEL", {"'S1'", "P"}, {"P"}},
        ReferenceCase{"USE AFTER ERROR PROCEDURE ON F1.", "USE", {"F1"}, {"F1"}}));

}  // namespace
}  // namespace ostrevan::parsers::statements

namespace ostrevan::parsers::statements {
namespace {

// Carries the source into the thread and the counts back out, since a thread function takes a
// single pointer. The checks are made by the test itself after the join.
struct DeepRun {
  std::string source;
  std::size_t statements = 0;
  std::size_t warnings = 0;
  std::size_t errors = 0;
};

// Parses, walks and releases the program on the calling thread.
void* parse_deep(void* argument) {
  auto* run = static_cast<DeepRun*>(argument);
  {
    // The result is destroyed at the closing brace, still on this thread, so a destructor that
    // recursed through the tree would overflow the small stack as well.
    const ParseResult result = parse_cobol(run->source, "deep.cbl", {.free_format = true});
    run->statements = result.program->get_all_statements().size();
    run->warnings = result.warnings.size();
    run->errors = result.errors.size();
  }
  return nullptr;
}

// 100,000 IFs, then 100,000 inline PERFORMs, each nested in the one before.
TEST(FlowParserNesting, HundredThousandLevelsOnA256KiBStack) {
  constexpr int kDepth = 100000;
  // The first pair spells out its type so that the element type can be deduced; the second is then
  // converted to it.
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"IF A = 1\n", "END-IF\n"},
                                    {"PERFORM UNTIL A > 1\n", "END-PERFORM\n"}}) {
    DeepRun run;
    run.source = "identification division.\nprogram-id. deep.\nprocedure division.\nmain-para.\n";
    for (int i = 0; i < kDepth; ++i)
      run.source += open;
    run.source += "CONTINUE\n";
    for (int i = 0; i < kDepth; ++i)
      run.source += close;
    // The period comes after the last terminator, so no PERFORM is ended by it and no warning is
    // due.
    run.source += ".\n";
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // Spread over 100,000 levels, 262,144 bytes leave less than 3 bytes per level, so a single
    // recursive call per level in parsing, walking or releasing would overflow. Unlike the clause
    // bodies of READ, these bodies are expected to nest in full.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    // The thread works on run directly, which must therefore stay alive until the join.
    ASSERT_EQ(pthread_create(&thread, &attr, parse_deep, &run), 0);
    // The counts may be read only after this returns, when the thread has finished writing them.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    // The extra one is the CONTINUE in the innermost body. The streamed opening text tells which
    // of the two programs failed.
    EXPECT_EQ(run.statements, kDepth + 1u) << open;
    EXPECT_EQ(run.warnings, 0u) << open;
    EXPECT_EQ(run.errors, 0u) << open;
  }
}

}  // namespace
}  // namespace ostrevan::parsers::statements
