/*
 * Feeds single INITIALIZE and INSPECT statements as source text to their parsers and compares the
 * resulting node with an expected one. Each table row holds the source, the fields the node must
 * have and the token the cursor must rest on afterwards, so a row checks both what was read and
 * where reading stopped. The parameterised tests build a fresh StatementFixture per row, parse,
 * and only then look at the node, the cursor and the warnings. Separate tests cover the operand
 * and data-name lists, the stop at a paragraph header in fixed format, and the match of each
 * parser to its verb.
 */
#include "ostrevan/parsers/statements/drumsaly.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/models/statements.hpp"
#include "parsers/statements/statement_references.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan::models {

// GoogleTest finds the printer of a vector element through argument-dependent lookup, so these
// operators have to sit in the namespace of the clause types; from the unnamed namespace below
// they would not be found. They have external linkage, so a second definition in another source of
// the same test binary would clash.
std::ostream& operator<<(std::ostream& out, const InitializeReplacing& c) {
  return out << "(" << c.category << ", " << c.value << ")";
}

// An absent optional prints as a dash, which keeps the five positions aligned with the brace lists
// in the tables: counter, kind, value, before, after. The text serves failure messages only.
std::ostream& operator<<(std::ostream& out, const InspectTallyingClause& c) {
  return out << "(" << c.counter << ", " << c.for_type << ", " << c.value.value_or("-") << ", "
             << c.before.value_or("-") << ", " << c.after.value_or("-") << ")";
}

// The two values are plain strings here, so a missing BY operand shows as nothing between two
// commas, while an absent qualifier shows as a dash.
std::ostream& operator<<(std::ostream& out, const InspectReplacingClause& c) {
  return out << "(" << c.replace_type << ", " << c.from_value << ", " << c.to_value << ", "
             << c.before.value_or("-") << ", " << c.after.value_or("-") << ")";
}

}  // namespace ostrevan::models

namespace {

using ostrevan::core::SourceFormat;
using ostrevan::models::InitializeReplacing;
using ostrevan::models::InitializeStatement;
using ostrevan::models::InspectReplacingClause;
using ostrevan::models::InspectStatement;
using ostrevan::models::InspectTallyingClause;
using ostrevan::test_support::data_statements;
using ostrevan::test_support::expect_references;
using ostrevan::test_support::ReferenceCase;
using ostrevan::test_support::StatementFixture;
using Strings = std::vector<std::string>;
using Text = std::optional<std::string>;
// Converts to any std::optional, so the rows can use it both for a missing qualifier and for a
// missing CONVERTING pair.
constexpr std::nullopt_t none = std::nullopt;

// ---- INITIALIZE ---------------------------------------------------------------------------

struct InitializeCase {
  const char* source;
  // Literals are listed without their quotes: 'LIT' in the source is LIT here. The reference
  // tables further down keep the quotes.
  Strings targets;
  bool with_filler;
  std::vector<InitializeReplacing> clauses;
  // Value of the token left at the cursor, or "<end>" when none is left. A closing period belongs
  // to the statement and is consumed: "INITIALIZE WS-A. WITH FILLER" leaves WITH, not the period.
  std::string next;
};

// GoogleTest picks this overload by argument-dependent lookup, so it must stay in the same
// namespace as the struct. It makes a failing row show its COBOL source instead of a dump of the
// struct.
void PrintTo(const InitializeCase& c, std::ostream* out) {
  *out << c.source;
}

class InitializeForms : public ::testing::TestWithParam<InitializeCase> {};

// Runs once per table row. The cursor check matters as much as the fields: a parser that fills the
// node correctly but swallows the following DISPLAY would fail only there.
TEST_P(InitializeForms, FillsTheNode) {
  const InitializeCase& c = GetParam();
  StatementFixture f(c.source, data_statements());
  auto stmt = f.parse<InitializeStatement>();
  // ASSERT rather than EXPECT, because the lines below dereference the node and must not run
  // without one.
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->targets, c.targets);
  EXPECT_EQ(stmt->with_filler, c.with_filler);
  EXPECT_EQ(stmt->replacing_clauses, c.clauses);
  EXPECT_EQ(f.next_value(), c.next);
  // Holds for the incomplete rows as well: "REPLACING NUMERIC BY." yields no clause and has to do
  // so without a warning.
  EXPECT_TRUE(f.host.warnings.empty());
}

// A subscript is joined to its name while the spacing after the comma stays, so "T (I, 2)" becomes
// "T(I, 2)". Commas separate targets but end the REPLACING phrase: "NUMERIC BY 0, ALPHANUMERIC BY
// SPACE" gives one clause and leaves the comma at the cursor. BY may be missing, as in "NUMERIC
// 0", but a category without a value adds no clause. The last row shows that a bare verb still
// gives a node, with an empty target list.
INSTANTIATE_TEST_SUITE_P(
    RealForms, InitializeForms,
    ::testing::Values(
        InitializeCase{"INITIALIZE WS-A WS-B.", {"WS-A", "WS-B"}, false, {}, "<end>"},
        InitializeCase{
            "INITIALIZE WS-A, WS-B DISPLAY WS-A", {"WS-A", "WS-B"}, false, {}, "DISPLAY"},
        InitializeCase{"INITIALIZE 'LIT' WS-A.", {"LIT", "WS-A"}, false, {}, "<end>"},
        // Each target is one text with its qualifiers and subscripts.
        InitializeCase{"INITIALIZE FLD OF GRP-A FLD OF GRP-B.",
                       {"FLD OF GRP-A", "FLD OF GRP-B"},
                       false,
                       {},
                       "<end>"},
        InitializeCase{"INITIALIZE T (I, 2) X IN G OF H(1:L), WS-A REPLACING NUMERIC BY WS-Z OF G.",
                       {"T(I, 2)", "X IN G OF H(1:L)", "WS-A"},
                       false,
                       {{"NUMERIC", "WS-Z OF G"}},
                       "<end>"},
        InitializeCase{"INITIALIZE WS-REC WITH FILLER REPLACING NUMERIC DATA BY ZERO "
                       "ALPHANUMERIC BY SPACES.",
                       {"WS-REC"},
                       true,
                       {{"NUMERIC", "ZERO"}, {"ALPHANUMERIC", "SPACES"}},
                       "<end>"},
        InitializeCase{"INITIALIZE WS-REC REPLACING ALPHABETIC BY 'A' ALPHANUMERIC BY 'X' "
                       "ALPHANUMERIC-EDITED DATA BY '/' NATIONAL BY SPACES NATIONAL-EDITED BY "
                       "ZEROS NUMERIC BY 0 NUMERIC-EDITED BY 1 DBCS BY SPACE EGCS BY SPACE.",
                       {"WS-REC"},
                       false,
                       {{"ALPHABETIC", "A"},
                        {"ALPHANUMERIC", "X"},
                        {"ALPHANUMERIC-EDITED", "/"},
                        {"NATIONAL", "SPACES"},
                        {"NATIONAL-EDITED", "ZEROS"},
                        {"NUMERIC", "0"},
                        {"NUMERIC-EDITED", "1"},
                        {"DBCS", "SPACE"},
                        {"EGCS", "SPACE"}},
                       "<end>"},
        // The category is upper-cased, the value kept as written.
        InitializeCase{"initialize ws-a replacing numeric by zero.",
                       {"ws-a"},
                       false,
                       {{"NUMERIC", "zero"}},
                       "<end>"},
        InitializeCase{
            "INITIALIZE WS-A REPLACING NUMERIC 0.", {"WS-A"}, false, {{"NUMERIC", "0"}}, "<end>"},
        InitializeCase{"INITIALIZE WS-A REPLACING NUMERIC BY.", {"WS-A"}, false, {}, "<end>"},
        // The REPLACING phrase ends at a comma or an unknown word, which stay.
        InitializeCase{"INITIALIZE WS-A REPLACING NUMERIC BY 0, ALPHANUMERIC BY SPACE.",
                       {"WS-A"},
                       false,
                       {{"NUMERIC", "0"}},
                       ","},
        InitializeCase{"INITIALIZE WS-A REPLACING BOGUS BY 0.", {"WS-A"}, false, {}, "BOGUS"},
        // WITH FILLER only before REPLACING; WITH alone is consumed.
        InitializeCase{"INITIALIZE WS-A REPLACING NUMERIC BY ZERO WITH FILLER.",
                       {"WS-A"},
                       false,
                       {{"NUMERIC", "ZERO"}},
                       "WITH"},
        InitializeCase{"INITIALIZE WS-A WITH REPLACING NUMERIC BY 1.",
                       {"WS-A"},
                       false,
                       {{"NUMERIC", "1"}},
                       "<end>"},
        // A period right after the targets ends the statement.
        InitializeCase{"INITIALIZE WS-A. WITH FILLER", {"WS-A"}, false, {}, "WITH"},
        // ALL and the category words never name a target; their TO VALUE phrase is left.
        InitializeCase{"INITIALIZE WS-REC WITH FILLER ALL TO VALUE.", {"WS-REC"}, true, {}, "ALL"},
        InitializeCase{"INITIALIZE WS-REC ALL TO VALUE.", {"WS-REC"}, false, {}, "ALL"},
        InitializeCase{"INITIALIZE WS-REC NUMERIC TO VALUE.", {"WS-REC"}, false, {}, "NUMERIC"},
        // The enclosing statement's ELSE and scope terminators stay.
        InitializeCase{"INITIALIZE WS-A ELSE MOVE 1 TO WS-B", {"WS-A"}, false, {}, "ELSE"},
        InitializeCase{"INITIALIZE WS-A END-IF", {"WS-A"}, false, {}, "END-IF"},
        InitializeCase{"INITIALIZE WS-A END-READ", {"WS-A"}, false, {}, "END-READ"},
        InitializeCase{"INITIALIZE", {}, false, {}, "<end>"}));

// In fixed format the verb starts in column 12 and NEXT-PARA in column 8, where area A begins.
// That column is what tells the header from another target, since no period closes the statement
// before it.
TEST(InitializeParser, StopsAtTheNextParagraphHeaderWithAWarning) {
  StatementFixture f(
      "           INITIALIZE WS-A\n"
      "       NEXT-PARA.\n",
      data_statements(SourceFormat::fixed));
  auto stmt = f.parse<InitializeStatement>();
  ASSERT_NE(stmt, nullptr);
  // A parser that ignored the column would list NEXT-PARA here as a second target.
  EXPECT_EQ(stmt->targets, Strings{"WS-A"});
  EXPECT_EQ(f.host.warnings.size(), 1u);
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

// Separate from the node tests because its rows describe reference lists, not node fields. The
// INITIALIZE and INSPECT tables below both instantiate it, each under its own prefix.
class DataReferences : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DataReferences, ListEveryOperandAndDataName) {
  expect_references(GetParam(), data_statements());
}

// A row gives the source, the verb, the operands and the data names. An operand is one text with
// its qualifiers and subscripts, while the data names are its single words: "T(I)" is one operand
// but yields T and I. Repeats are kept, so FLD is listed twice for two targets. Literals and
// SPACES are operands without being data names.
INSTANTIATE_TEST_SUITE_P(
    Initialize, DataReferences,
    ::testing::Values(
        ReferenceCase{"INITIALIZE FLD OF GRP-A FLD OF GRP-B.",
                      "INITIALIZE",
                      {"FLD OF GRP-A", "FLD OF GRP-B"},
                      {"FLD", "GRP-A", "FLD", "GRP-B"}},
        ReferenceCase{"INITIALIZE 'LIT' T(I) REPLACING ALPHANUMERIC BY SPACES NUMERIC BY W OF G.",
                      "INITIALIZE",
                      {"'LIT'", "T(I)", "SPACES", "W OF G"},
                      {"T", "I", "W", "G"}}));

// Counter, compared value, replacement and AFTER operand all count as operands, in source order.
// Names inside a reference modification count as data names too: "NAME-FLD(1:NAME-LEN)" yields
// NAME-FLD and NAME-LEN, and the number 1 yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Inspect, DataReferences,
    ::testing::Values(
        ReferenceCase{"INSPECT NAME-FLD(1:NAME-LEN) TALLYING CNT FOR ALL SPACES REPLACING ALL 'A' "
                      "BY B OF G AFTER INITIAL X.",
                      "INSPECT",
                      {"NAME-FLD(1:NAME-LEN)", "CNT", "SPACES", "'A'", "B OF G", "X"},
                      {"NAME-FLD", "NAME-LEN", "CNT", "B", "G", "X"}},
        ReferenceCase{
            "INSPECT T CONVERTING 'abc' TO U.", "INSPECT", {"T", "'abc'", "U"}, {"T", "U"}}));

// ---- INSPECT ------------------------------------------------------------------------------

struct InspectCase {
  const char* source;
  // Optional because "INSPECT." still produces a node, one without a target.
  Text target;
  // Absent when no phrase was recognised. It names the phrase even if that phrase produced no
  // clause: "TALLYING C1 FOR FIRST 'X'" expects TALLYING with an empty clause list.
  Text inspect_type;
  std::vector<InspectTallyingClause> tallying;
  std::vector<InspectReplacingClause> replacing;
  // Stands for two separate optional fields of the node. The pair is either wholly present or
  // wholly absent, so a row cannot describe a node with only one side filled.
  std::optional<std::pair<std::string, std::string>> converting;
  std::string next;
};

void PrintTo(const InspectCase& c, std::ostream* out) {
  *out << c.source;
}

class InspectForms : public ::testing::TestWithParam<InspectCase> {};

// The Tallying, Replacing and ConvertingAndEdges tables all run through this body, so a new
// expectation added here applies to every INSPECT row at once.
TEST_P(InspectForms, FillsTheNode) {
  const InspectCase& c = GetParam();
  StatementFixture f(c.source, data_statements());
  auto stmt = f.parse<InspectStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->target, c.target);
  EXPECT_EQ(stmt->inspect_type, c.inspect_type);
  EXPECT_EQ(stmt->tallying_clauses, c.tallying);
  EXPECT_EQ(stmt->replacing_clauses, c.replacing);
  if (c.converting) {
    // Comparing an optional with a string is false when the optional is empty, so a missing
    // operand is reported as a failure without being dereferenced.
    EXPECT_EQ(stmt->converting_from, c.converting->first);
    EXPECT_EQ(stmt->converting_to, c.converting->second);
  } else {
    // Both sides are checked so that a TALLYING or REPLACING row also fails if the parser leaves a
    // stray CONVERTING operand behind.
    EXPECT_FALSE(stmt->converting_from);
    EXPECT_FALSE(stmt->converting_to);
  }
  EXPECT_EQ(f.next_value(), c.next);
  // Some rows drop part of the source, such as a second counter or a repeated qualifier; they too
  // must stay without warnings.
  EXPECT_TRUE(f.host.warnings.empty());
}

// The last two values of a clause are before and after, whatever the source order: "AFTER INITIAL
// 'Y' BEFORE 'X'" gives "X", "Y". In "TALLYING C1 C2 FOR ALL 'X'." the counter C1 has no FOR, so
// it becomes a CHARACTERS clause and ends the phrase; C2 and the rest are skipped up to and
// including the period, hence "<end>". FIRST is no tallying kind and adds no clause, and "BEFORE
// INITIAL" without an operand leaves the qualifier absent.
INSTANTIATE_TEST_SUITE_P(
    Tallying, InspectForms,
    ::testing::Values(
        InspectCase{"INSPECT WS-A TALLYING WS-C FOR ALL 'X'.",
                    "WS-A",
                    "TALLYING",
                    {{"WS-C", "ALL", "X", none, none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{
            "INSPECT WS-A TALLYING WS-C1 FOR CHARACTERS WS-C2 FOR LEADING SPACES.",
            "WS-A",
            "TALLYING",
            {{"WS-C1", "CHARACTERS", none, none, none}, {"WS-C2", "LEADING", "SPACES", none, none}},
            {},
            none,
            "<end>"},
        InspectCase{"inspect ws-a tallying ws-c for all 'x'.",
                    "ws-a",
                    "TALLYING",
                    {{"ws-c", "ALL", "x", none, none}},
                    {},
                    none,
                    "<end>"},
        // A counter without FOR: the short form, which ends the phrase.
        InspectCase{"INSPECT WS-A TALLYING WS-C.",
                    "WS-A",
                    "TALLYING",
                    {{"WS-C", "CHARACTERS", none, none, none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT WS-A TALLYING C1 C2 FOR ALL 'X'.",
                    "WS-A",
                    "TALLYING",
                    {{"C1", "CHARACTERS", none, none, none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{
            "INSPECT WS-A TALLYING C1 FOR FIRST 'X'.", "WS-A", "TALLYING", {}, {}, none, "<end>"},
        // Qualifiers, in either order, INITIAL or not.
        InspectCase{"INSPECT WS-A TALLYING C1 FOR CHARACTERS BEFORE INITIAL 'X'.",
                    "WS-A",
                    "TALLYING",
                    {{"C1", "CHARACTERS", none, "X", none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT WS-A TALLYING C1 FOR ALL 'A' AFTER INITIAL 'Y' BEFORE 'X'.",
                    "WS-A",
                    "TALLYING",
                    {{"C1", "ALL", "A", "X", "Y"}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT WS-A TALLYING C1 FOR ALL 'A' BEFORE 'X' AFTER INITIAL 'Y'.",
                    "WS-A",
                    "TALLYING",
                    {{"C1", "ALL", "A", "X", "Y"}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT WS-A TALLYING C1 FOR ALL 'A' BEFORE INITIAL.",
                    "WS-A",
                    "TALLYING",
                    {{"C1", "ALL", "A", none, none}},
                    {},
                    none,
                    "<end>"},
        // One kind per counter: a second one is no counter of its own, and a later REPLACING
        // phrase is still read.
        InspectCase{"INSPECT WS-A TALLYING C1 FOR ALL 'A' ALL 'B' REPLACING ALL 'A' BY 'B'.",
                    "WS-A",
                    "TALLYING_REPLACING",
                    {{"C1", "ALL", "A", none, none}},
                    {{"ALL", "A", "B", none, none}},
                    none,
                    "<end>"}));

// CHARACTERS has no value to search for, so the word fills both the kind and the from value.
// Without BY the clause is kept with an empty replacement. Of two BEFORE qualifiers the first
// wins: "BEFORE 'X' BEFORE 'Z'" records X. The order of the phrases decides the type: TALLYING
// then REPLACING gives TALLYING_REPLACING with both lists filled, while a TALLYING after REPLACING
// is skipped and the type stays REPLACING.
INSTANTIATE_TEST_SUITE_P(
    Replacing, InspectForms,
    ::testing::Values(InspectCase{"INSPECT WS-A REPLACING CHARACTERS BY '0'.",
                                  "WS-A",
                                  "REPLACING",
                                  {},
                                  {{"CHARACTERS", "CHARACTERS", "0", none, none}},
                                  none,
                                  "<end>"},
                      InspectCase{"INSPECT WS-A REPLACING ALL 'A'.",
                                  "WS-A",
                                  "REPLACING",
                                  {},
                                  {{"ALL", "A", "", none, none}},
                                  none,
                                  "<end>"},
                      InspectCase{"INSPECT WS-A REPLACING ALL 'A' BY 'B' FIRST 'C' BY 'D'.",
                                  "WS-A",
                                  "REPLACING",
                                  {},
                                  {{"ALL", "A", "B", none, none}, {"FIRST", "C", "D", none, none}},
                                  none,
                                  "<end>"},
                      InspectCase{
                          "INSPECT WS-A REPLACING LEADING ZEROS BY SPACES AFTER INITIAL '-'.",
                          "WS-A",
                          "REPLACING",
                          {},
                          {{"LEADING", "ZEROS", "SPACES", none, "-"}},
                          none,
                          "<end>"},
                      InspectCase{"INSPECT WS-A REPLACING ALL 'A' BY 'B' BEFORE 'X' BEFORE 'Z'.",
                                  "WS-A",
                                  "REPLACING",
                                  {},
                                  {{"ALL", "A", "B", "X", none}},
                                  none,
                                  "<end>"},
                      InspectCase{"INSPECT WS-A TALLYING C1 FOR ALL 'A' REPLACING ALL 'A' BY 'B'.",
                                  "WS-A",
                                  "TALLYING_REPLACING",
                                  {{"C1", "ALL", "A", none, none}},
                                  {{"ALL", "A", "B", none, none}},
                                  none,
                                  "<end>"},
                      InspectCase{"INSPECT WS-A REPLACING ALL 'A' BY 'B' TALLYING C1 FOR ALL 'A'.",
                                  "WS-A",
                                  "REPLACING",
                                  {},
                                  {{"ALL", "A", "B", none, none}},
                                  none,
                                  "<end>"}));

// Numbers are not taken as CONVERTING operands, so "CONVERTING 1 TO 2" sets the type but neither
// side. The word after the verb is taken as the target without a check: "INSPECT TALLYING C FOR
// ALL 'A'." has the target TALLYING, no type and no clauses, and is still consumed to its period.
// In the last row NOT has to remain at the cursor because "NOT AT END" belongs to the enclosing
// statement.
INSTANTIATE_TEST_SUITE_P(
    ConvertingAndEdges, InspectForms,
    ::testing::Values(
        InspectCase{"INSPECT WS-A CONVERTING 'abc' TO 'ABC' BEFORE INITIAL SPACE.",
                    "WS-A",
                    "CONVERTING",
                    {},
                    {},
                    std::pair<std::string, std::string>{"abc", "ABC"},
                    "<end>"},
        InspectCase{"INSPECT WS-A CONVERTING WS-LOWER TO WS-UPPER.",
                    "WS-A",
                    "CONVERTING",
                    {},
                    {},
                    std::pair<std::string, std::string>{"WS-LOWER", "WS-UPPER"},
                    "<end>"},
        InspectCase{"INSPECT WS-A CONVERTING 1 TO 2.", "WS-A", "CONVERTING", {}, {}, none, "<end>"},
        // Target, counters and operands are each one text with their qualifiers, subscripts
        // and reference modification.
        InspectCase{"INSPECT WS-T (1) TALLYING C FOR ALL 'A'.",
                    "WS-T(1)",
                    "TALLYING",
                    {{"C", "ALL", "A", none, none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT NAME-FLD(1:NAME-LEN) TALLYING CNT OF G FOR LEADING SPACES "
                    "BEFORE INITIAL DLM (I).",
                    "NAME-FLD(1:NAME-LEN)",
                    "TALLYING",
                    {{"CNT OF G", "LEADING", "SPACES", "DLM(I)", none}},
                    {},
                    none,
                    "<end>"},
        InspectCase{"INSPECT REC IN FILE-A REPLACING ALL OLD-C OF G BY NEW-C (2) AFTER X(1:1).",
                    "REC IN FILE-A",
                    "REPLACING",
                    {},
                    {{"ALL", "OLD-C OF G", "NEW-C(2)", none, "X(1:1)"}},
                    none,
                    "<end>"},
        InspectCase{"INSPECT T (I) CONVERTING LOWER-CHARS OF G TO UPPER-CHARS OF G.",
                    "T(I)",
                    "CONVERTING",
                    {},
                    {},
                    std::pair<std::string, std::string>{"LOWER-CHARS OF G", "UPPER-CHARS OF G"},
                    "<end>"},
        InspectCase{"INSPECT.", none, none, {}, {}, none, "<end>"},
        InspectCase{"INSPECT TALLYING C FOR ALL 'A'.", "TALLYING", none, {}, {}, none, "<end>"},
        InspectCase{"INSPECT WS-A", "WS-A", none, {}, {}, none, "<end>"},
        // No period: the statement ends before what starts or closes another one.
        InspectCase{"INSPECT WS-A TALLYING C FOR ALL 'A' DISPLAY C",
                    "WS-A",
                    "TALLYING",
                    {{"C", "ALL", "A", none, none}},
                    {},
                    none,
                    "DISPLAY"},
        InspectCase{"INSPECT WS-A TALLYING C FOR ALL 'A' ELSE MOVE 1 TO C",
                    "WS-A",
                    "TALLYING",
                    {{"C", "ALL", "A", none, none}},
                    {},
                    none,
                    "ELSE"},
        InspectCase{"INSPECT WS-A REPLACING ALL 'A' BY 'B' END-IF",
                    "WS-A",
                    "REPLACING",
                    {},
                    {{"ALL", "A", "B", none, none}},
                    none,
                    "END-IF"},
        InspectCase{"INSPECT WS-A CONVERTING 'a' TO 'A' END-PERFORM",
                    "WS-A",
                    "CONVERTING",
                    {},
                    {},
                    std::pair<std::string, std::string>{"a", "A"},
                    "END-PERFORM"},
        InspectCase{"INSPECT WS-A TALLYING C FOR ALL 'A' NOT AT END DISPLAY C",
                    "WS-A",
                    "TALLYING",
                    {{"C", "ALL", "A", none, none}},
                    {},
                    none,
                    "NOT"}));

// Same layout as the INITIALIZE test: the header in column 8 ends a statement that has no period.
// The clause read before it is kept, and the stop is reported once.
TEST(InspectParser, StopsAtTheNextParagraphHeaderWithOneWarning) {
  StatementFixture f(
      "           INSPECT WS-A TALLYING WS-C FOR ALL 'A'\n"
      "       NEXT-PARA.\n",
      data_statements(SourceFormat::fixed));
  auto stmt = f.parse<InspectStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->tallying_clauses.size(), 1u);
  EXPECT_EQ(f.host.warnings.size(), 1u);
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

TEST(DataMovementParsers, MatchTheirOwnVerbOnly) {
  ostrevan::parsers::statements::InitializeStatementParser initialize;
  ostrevan::parsers::statements::InspectStatementParser inspect;
  // The temporary fixture lives until the end of the full expression, so its stream is still valid
  // while matches() reads it. Storing the dereferenced stream in a reference first would leave it
  // dangling.
  EXPECT_TRUE(initialize.matches(*StatementFixture("initialize a.", data_statements()).stream));
  EXPECT_FALSE(initialize.matches(*StatementFixture("INSPECT A.", data_statements()).stream));
  EXPECT_TRUE(inspect.matches(*StatementFixture("Inspect a.", data_statements()).stream));
  EXPECT_FALSE(inspect.matches(*StatementFixture("INITIALIZE A.", data_statements()).stream));
}

}  // namespace
