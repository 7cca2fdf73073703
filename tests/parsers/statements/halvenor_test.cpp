/*
 * Parses STRING and UNSTRING statements and compares the filled nodes with table rows. The two
 * halves have the same shape: a case struct with defaults, a helper that supplies a common
 * opening, and a parameterised test that checks its own fields and then calls expect_common_parts
 * for overflow bodies, children, cursor and diagnostics. Bodies are compared as short text lines
 * made by describe, so the rows need no nodes of their own. Separate tests cover very deep
 * nesting, the lists of operands and data names, and the verb each parser accepts.
 */
#include "ostrevan/parsers/statements/halvenor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"
#include "parsers/statements/statement_references.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan::models {

// Has to stand in ostrevan::models, the namespace of UnstringTarget: argument-dependent lookup
// finds it there when GoogleTest prints a failed comparison, but would not look in the unnamed
// namespace below. An unset part shows as a dash, so target B with only the count C2 prints as (B,
// -, C2).
std::ostream& operator<<(std::ostream& out, const UnstringTarget& t) {
  return out << "(" << t.name << ", " << t.delimiter_in.value_or("-") << ", "
             << t.count_in.value_or("-") << ")";
}

}  // namespace ostrevan::models

namespace {

using ostrevan::core::SourceFormat;
using ostrevan::models::MoveStatement;
using ostrevan::models::Statement;
using ostrevan::models::StatementList;
using ostrevan::models::StringStatement;
using ostrevan::models::UnstringStatement;
using ostrevan::models::UnstringTarget;
using ostrevan::test_support::data_statements;
using ostrevan::test_support::expect_references;
using ostrevan::test_support::ReferenceCase;
using ostrevan::test_support::StatementFixture;
using Strings = std::vector<std::string>;
using Text = std::optional<std::string>;
// A short name for an unset optional, which keeps positional rows such as {"B", none, "C2"}
// readable.
constexpr std::nullopt_t none = std::nullopt;

// One line per body statement: "MOVE source -> targets" for a MOVE, else the class name.
std::optional<Strings> describe(const std::optional<StatementList>& body) {
  // An unset body stays unset instead of becoming an empty list, so the comparison tells the two
  // apart. Rows rely on this: ON OVERFLOW END-STRING expects no body, not a body with zero
  // statements.
  if (!body) return std::nullopt;
  Strings out;
  for (const auto& node : *body) {
    // A MOVE is spelled out so that a row can tell which body it landed in: MOVE 'Y' TO WS-OVF
    // becomes MOVE 'Y' -> WS-OVF. For other nodes the class name is enough, so the contents of a
    // nested STRING are not compared.
    if (auto move = std::dynamic_pointer_cast<MoveStatement>(node)) {
      std::string line = "MOVE " + move->source.value_or("?") + " ->";
      for (const auto& target : move->targets)
        line += " " + target;
      out.push_back(line);
    } else {
      out.emplace_back(node->class_name());
    }
  }
  return out;
}

// Every body statement is also a child of the node, in the order of the bodies.
void expect_bodies_are_children(const Statement& stmt) {
  // Raw pointers are collected so that the comparison is by identity: a child must be the very
  // node held in the body, and an equal copy would fail.
  std::vector<const ostrevan::models::ASTNode*> in_bodies;
  for (const auto& body : stmt.bodies()) {
    for (const auto& node : *body.statements)
      in_bodies.push_back(node.get());
  }
  std::vector<const ostrevan::models::ASTNode*> children;
  for (const auto& node : stmt.children)
    children.push_back(node.get());
  // Lengths must agree too, so a node that adds a child outside its bodies, or leaves one out,
  // fails here. Without bodies both vectors are empty.
  EXPECT_EQ(in_bodies, children);
}

// What every STRING and UNSTRING case checks besides its own fields: the overflow bodies, each
// body statement also a child, the token left at the cursor and the diagnostics.
template <class Case, class Node>
void expect_common_parts(const Case& c, const Node& stmt, const StatementFixture& f) {
  // Works for both statements because the case structs share the names on_overflow,
  // not_on_overflow, next and warnings, and both nodes have the first two. Renaming one of them on
  // one side alone stops the template from compiling.
  EXPECT_EQ(describe(stmt.on_overflow), c.on_overflow);
  EXPECT_EQ(describe(stmt.not_on_overflow), c.not_on_overflow);
  expect_bodies_are_children(stmt);
  EXPECT_EQ(f.next_value(), c.next);
  EXPECT_EQ(f.host.warnings.size(), c.warnings);
  EXPECT_TRUE(f.host.errors.empty());
}

// ---- STRING -------------------------------------------------------------------------------

struct StringCase {
  // The defaults describe an empty statement that is read to its end without diagnostics, so a row
  // names just what differs. Designated initialisers must follow the order of declaration, so
  // moving a member means reordering the rows that name it.
  std::string source = "";
  Strings operands = {};
  Strings delimiters = {};
  Text into = none;
  Text pointer = none;
  std::optional<Strings> on_overflow = none;
  std::optional<Strings> not_on_overflow = none;
  std::string next = "<end>";
  std::size_t warnings = 0;
  SourceFormat format = SourceFormat::free;
};

void PrintTo(const StringCase& c, std::ostream* out) {
  *out << c.source;
}

// "STRING A DELIMITED BY SIZE INTO B" followed by `rest`: operand A, delimiter SIZE, target B,
// and what `expected` adds.
StringCase string_a_into_b(const std::string& rest, StringCase expected = {}) {
  // These four members are overwritten, so values that `expected` brings for them are lost; pass
  // the others, such as .next or .on_overflow. `rest` has to bring its own leading blank or
  // period, or it would run into the B.
  expected.source = "STRING A DELIMITED BY SIZE INTO B" + rest;
  expected.operands = {"A"};
  expected.delimiters = {"SIZE"};
  expected.into = "B";
  return expected;
}

class StringForms : public ::testing::TestWithParam<StringCase> {};

// The format comes from the row because a paragraph header is recognised by its column, which
// needs fixed format. Rows that don't set it are read as free format.
TEST_P(StringForms, FillsTheNode) {
  const StringCase& c = GetParam();
  StatementFixture f(c.source, data_statements(c.format));
  auto stmt = f.parse<StringStatement>();
  // Ends the test on null, since the checks below dereference the node.
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->operands, c.operands);
  EXPECT_EQ(stmt->delimiters, c.delimiters);
  EXPECT_EQ(stmt->into_target, c.into);
  EXPECT_EQ(stmt->pointer_variable, c.pointer);
  expect_common_parts(c, *stmt, f);
}

// In STRING A B DELIMITED BY SIZE C DELIMITED BY ',' INTO D. the operands become A, B, C and the
// delimiters SIZE and a comma, so the two lists alone don't tell which delimiter belongs to which
// operand. Literals lose their quotes here but keep them in a MOVE, which is why the body rows
// show 'Y' quoted. A word left over from an incomplete clause is taken as an operand, even after
// INTO: ON X adds X.
INSTANTIATE_TEST_SUITE_P(
    RealForms, StringForms,
    ::testing::Values(
        StringCase{.source = "STRING."},
        // Operands and delimiters are two lists, each in source order.
        StringCase{.source = "STRING A B DELIMITED BY SIZE C DELIMITED BY ',' INTO D.",
                   .operands = {"A", "B", "C"},
                   .delimiters = {"SIZE", ","},
                   .into = "D"},
        StringCase{.source = "STRING WS-FIRST DELIMITED BY SPACE ' ' DELIMITED BY SIZE WS-LAST "
                             "DELIMITED BY SPACE INTO WS-FULL WITH POINTER WS-PTR ON OVERFLOW MOVE "
                             "'Y' TO WS-OVF NOT ON OVERFLOW MOVE 'N' TO WS-OVF END-STRING.",
                   .operands = {"WS-FIRST", " ", "WS-LAST"},
                   .delimiters = {"SPACE", "SIZE", "SPACE"},
                   .into = "WS-FULL",
                   .pointer = "WS-PTR",
                   .on_overflow = Strings{"MOVE 'Y' -> WS-OVF"},
                   .not_on_overflow = Strings{"MOVE 'N' -> WS-OVF"}},
        StringCase{.source = "string a, b delimited by size into c with pointer p.",
                   .operands = {"a", "b"},
                   .delimiters = {"size"},
                   .into = "c",
                   .pointer = "p"},
        // BY and WITH are optional.
        StringCase{.source = "STRING A DELIMITED SIZE B DELIMITED BY SPACE INTO DST POINTER PTR.",
                   .operands = {"A", "B"},
                   .delimiters = {"SIZE", "SPACE"},
                   .into = "DST",
                   .pointer = "PTR"},
        StringCase{.source = "STRING A DELIMITED SIZE INTO B.",
                   .operands = {"A"},
                   .delimiters = {"SIZE"},
                   .into = "B"},
        // Incomplete clauses record nothing; what follows meets the clause loop.
        StringCase{.source = "STRING A DELIMITED BY.", .operands = {"A"}},
        StringCase{.source = "STRING A DELIMITED BY INTO D.", .operands = {"A"}, .into = "D"},
        StringCase{.source = "STRING A WITH P INTO B.", .operands = {"A", "P"}, .into = "B"},
        StringCase{.source = "STRING A DELIMITED BY SIZE INTO B ON X.",
                   .operands = {"A", "X"},
                   .delimiters = {"SIZE"},
                   .into = "B"},
        // Every operand is one text with its qualifiers, subscripts and reference modification.
        StringCase{.source = "STRING A (1) DELIMITED BY SIZE INTO D (I).",
                   .operands = {"A(1)"},
                   .delimiters = {"SIZE"},
                   .into = "D(I)"},
        StringCase{
            .source = "STRING F OF G, T(I, J) X(1:L) DELIMITED BY DLM IN G (2) INTO OUT IN H "
                      "WITH POINTER P OF G.",
            .operands = {"F OF G", "T(I, J)", "X(1:L)"},
            .delimiters = {"DLM IN G(2)"},
            .into = "OUT IN H",
            .pointer = "P OF G"},
        StringCase{.source = "STRING FUNCTION TRIM(A) LENGTH OF B DELIMITED BY SIZE INTO C.",
                   .operands = {"FUNCTION TRIM(A)", "LENGTH OF B"},
                   .delimiters = {"SIZE"},
                   .into = "C"},
        // Overflow bodies: bare OVERFLOW, NOT OVERFLOW, an empty body.
        string_a_into_b(" OVERFLOW MOVE 1 TO C END-STRING",
                        {.on_overflow = Strings{"MOVE 1 -> C"}}),
        string_a_into_b(" NOT OVERFLOW MOVE 1 TO C.", {.not_on_overflow = Strings{"MOVE 1 -> C"}}),
        string_a_into_b(" ON OVERFLOW END-STRING."),
        // A nested STRING with its own terminator; the NOT clause after it is the outer one's.
        string_a_into_b(" ON OVERFLOW STRING C DELIMITED BY SIZE INTO D END-STRING MOVE 2 TO E NOT "
                        "ON OVERFLOW MOVE 1 TO E END-STRING.",
                        {.on_overflow = Strings{"StringStatement", "MOVE 2 -> E"},
                         .not_on_overflow = Strings{"MOVE 1 -> E"}}),
        // The statement ends, token kept, before the next statement or the enclosing one's
        // ELSE, scope terminator or NOT phrase.
        string_a_into_b(" END-STRING MOVE 1 TO C", {.next = "MOVE"}),
        string_a_into_b(" DISPLAY B", {.next = "DISPLAY"}),
        string_a_into_b(" ELSE MOVE 1 TO C", {.next = "ELSE"}),
        string_a_into_b(" END-IF", {.next = "END-IF"}),
        string_a_into_b(" END-PERFORM", {.next = "END-PERFORM"}),
        string_a_into_b(" WHEN OTHER", {.next = "WHEN"}),
        string_a_into_b(" NOT AT END MOVE 1 TO C", {.next = "NOT"}),
        string_a_into_b(" NOT ON EXCEPTION MOVE 1 TO C", {.next = "NOT"}),
        // An overflow body ends at the enclosing statement's ELSE too.
        string_a_into_b(" ON OVERFLOW MOVE 1 TO C ELSE MOVE 2 TO C",
                        {.on_overflow = Strings{"MOVE 1 -> C"}, .next = "ELSE"}),
        // A paragraph header ends the statement, with one warning.
        StringCase{.source = "           STRING WS-A DELIMITED BY SIZE INTO WS-B\n"
                             "       NEXT-PARA.\n",
                   .operands = {"WS-A"},
                   .delimiters = {"SIZE"},
                   .into = "WS-B",
                   .next = "NEXT-PARA",
                   .warnings = 1,
                   .format = SourceFormat::fixed}));

// Machine-generated nesting: each STRING holds the next in its ON OVERFLOW body. Past the
// framework's nesting limit the inner statements come out as siblings; none is lost and the
// stack holds.
TEST(StringParser, DeepOverflowNestingKeepsEveryStatement) {
  // Has to be above the nesting limit, because the test expects an error to be reported. A limit
  // raised past this value would make that check fail.
  constexpr int kDepth = 600;
  std::string source;
  for (int i = 0; i < kDepth; ++i)
    source += "STRING A DELIMITED BY SIZE INTO B ON OVERFLOW\n";
  // One period ends the whole chain, so nothing is left at the cursor afterwards.
  source += "MOVE 1 TO C.\n";
  StatementFixture f(source, data_statements());
  auto stmt = f.parse<StringStatement>();
  ASSERT_NE(stmt, nullptr);
  // One less than the depth, because the outermost STRING is the node being searched and is not
  // counted among its own descendants. The number is the same whether an inner statement is nested
  // or has become a sibling.
  EXPECT_EQ(stmt->find_all_by_type("StringStatement").size(), static_cast<std::size_t>(kDepth - 1));
  EXPECT_EQ(stmt->find_all_by_type("MoveStatement").size(), 1u);
  // Passing the limit is reported, not silent. How many errors it gives is left open.
  EXPECT_FALSE(f.host.errors.empty());
  EXPECT_EQ(f.next_value(), "<end>");
}

// ---- UNSTRING -----------------------------------------------------------------------------

using Targets = std::vector<UnstringTarget>;

// source is the whole statement and source_field the operand after UNSTRING. As in StringCase, a
// default stands for a clause that isn't there, and designators must keep this order.
struct UnstringCase {
  std::string source = "";
  Text source_field = none;
  Strings delimiters = {};
  Targets targets = {};
  Text pointer = none;
  Text tallying = none;
  std::optional<Strings> on_overflow = none;
  std::optional<Strings> not_on_overflow = none;
  std::string next = "<end>";
  std::size_t warnings = 0;
  SourceFormat format = SourceFormat::free;
};

void PrintTo(const UnstringCase& c, std::ostream* out) {
  *out << c.source;
}

// Targets without DELIMITER IN or COUNT IN.
Targets plain(const Strings& names) {
  // The two members after the name are passed as unset, so a DELIMITER IN or COUNT IN field
  // wrongly attached to a plain target fails the comparison.
  Targets targets;
  for (const std::string& name : names)
    targets.push_back({name, none, none});
  return targets;
}

// "UNSTRING WS-IN" followed by `rest`: source field WS-IN and what `expected` adds.
UnstringCase unstring_ws_in(const std::string& rest, UnstringCase expected = {}) {
  // Overwrites source and source_field and leaves the rest to the caller. Unlike string_a_into_b
  // it fixes no target, because the INTO list is what many of these rows vary.
  expected.source = "UNSTRING WS-IN" + rest;
  expected.source_field = "WS-IN";
  return expected;
}

class UnstringForms : public ::testing::TestWithParam<UnstringCase> {};

// Targets are compared whole and in order, so a count field attached to the wrong neighbour fails
// even when all the names are right.
TEST_P(UnstringForms, FillsTheNode) {
  const UnstringCase& c = GetParam();
  StatementFixture f(c.source, data_statements(c.format));
  auto stmt = f.parse<UnstringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->source, c.source_field);
  EXPECT_EQ(stmt->delimiters, c.delimiters);
  EXPECT_EQ(stmt->into_targets, c.targets);
  EXPECT_EQ(stmt->pointer_variable, c.pointer);
  EXPECT_EQ(stmt->tallying_variable, c.tallying);
  expect_common_parts(c, *stmt, f);
}

// INTO A DELIMITER IN D1 COUNT IN C1, B COUNT C2 C gives A with D1 and C1, B with C2 alone and C
// with neither. A second DELIMITER replaces the first, so D1 then D2 leaves D2. In INTO DELIMITER
// IN D A B the field comes before any target and ends up on A. A literal ends the target list:
// after INTO A 5 B only A is recorded, whereas a MOVE skips the literal and goes on.
INSTANTIATE_TEST_SUITE_P(
    RealForms, UnstringForms,
    ::testing::Values(
        UnstringCase{.source = "UNSTRING."},
        UnstringCase{.source = "UNSTRING WS-DATE DELIMITED BY '/' INTO WS-MM WS-DD WS-YY WITH "
                               "POINTER WS-P TALLYING IN WS-T ON OVERFLOW MOVE 'Y' TO WS-ERR NOT "
                               "ON OVERFLOW MOVE 'N' TO WS-ERR END-UNSTRING.",
                     .source_field = "WS-DATE",
                     .delimiters = {"/"},
                     .targets = plain({"WS-MM", "WS-DD", "WS-YY"}),
                     .pointer = "WS-P",
                     .tallying = "WS-T",
                     .on_overflow = Strings{"MOVE 'Y' -> WS-ERR"},
                     .not_on_overflow = Strings{"MOVE 'N' -> WS-ERR"}},
        UnstringCase{.source = "unstring ws-in delimited by ',' or space into a b.",
                     .source_field = "ws-in",
                     .delimiters = {",", "space"},
                     .targets = plain({"a", "b"})},
        // ALL leaves no trace; DELIMITED without BY records nothing.
        unstring_ws_in(" DELIMITED BY ALL SPACE OR ALL '*' INTO A.",
                       {.delimiters = {"SPACE", "*"}, .targets = plain({"A"})}),
        unstring_ws_in(" DELIMITED SPACE INTO A.",
                       {.delimiters = {"SPACE"}, .targets = plain({"A"})}),
        unstring_ws_in(" DELIMITED BY INTO A B.", {.targets = plain({"A", "B"})}),
        // BY, WITH and IN are optional.
        UnstringCase{
            .source = "UNSTRING SRC DELIMITED ',' INTO OUT-1 OUT-2 POINTER PTR TALLYING TLY.",
            .source_field = "SRC",
            .delimiters = {","},
            .targets = plain({"OUT-1", "OUT-2"}),
            .pointer = "PTR",
            .tallying = "TLY"},
        unstring_ws_in(" INTO A TALLYING TLY.", {.targets = plain({"A"}), .tallying = "TLY"}),
        // Every operand is one text with its qualifiers, subscripts and reference modification.
        UnstringCase{
            .source = "UNSTRING REC OF G (2:5) DELIMITED BY DLM OF G OR ALL SPACE INTO A OF "
                      "G DELIMITER IN D (1) COUNT C OF G, B (I, J) TALLYING IN T OF G "
                      "WITH POINTER P (1).",
            .source_field = "REC OF G(2:5)",
            .delimiters = {"DLM OF G", "SPACE"},
            .targets = {{"A OF G", "D(1)", "C OF G"}, {"B(I, J)", none, none}},
            .pointer = "P(1)",
            .tallying = "T OF G"},
        // DELIMITER IN and COUNT IN belong to the target before them, or to the first one.
        unstring_ws_in(" INTO A DELIMITER IN D1 COUNT IN C1, B COUNT C2 C.",
                       {.targets = {{"A", "D1", "C1"}, {"B", none, "C2"}, {"C", none, none}}}),
        unstring_ws_in(" INTO DELIMITER IN D A B.",
                       {.targets = {{"A", "D", none}, {"B", none, none}}}),
        unstring_ws_in(" INTO A DELIMITER D1 DELIMITER D2.", {.targets = {{"A", "D2", none}}}),
        unstring_ws_in(" INTO A 5 B.", {.targets = plain({"A"})}), unstring_ws_in(" INTO."),
        // WITH without POINTER records nothing and what follows it is dropped.
        unstring_ws_in(" INTO A WITH P TALLYING T.", {.targets = plain({"A"}), .tallying = "T"}),
        // Overflow bodies; a bare OVERFLOW opens the ON OVERFLOW clause.
        unstring_ws_in(" INTO A OVERFLOW MOVE 1 TO B END-UNSTRING",
                       {.targets = plain({"A"}), .on_overflow = Strings{"MOVE 1 -> B"}}),
        unstring_ws_in(" INTO A NOT OVERFLOW MOVE 1 TO B.",
                       {.targets = plain({"A"}), .not_on_overflow = Strings{"MOVE 1 -> B"}}),
        unstring_ws_in(" INTO A ON OVERFLOW END-UNSTRING.", {.targets = plain({"A"})}),
        // The statement ends, token kept, at the next statement or the enclosing one's words.
        unstring_ws_in(" INTO A END-UNSTRING MOVE 1 TO B",
                       {.targets = plain({"A"}), .next = "MOVE"}),
        unstring_ws_in(" INTO A B DISPLAY A", {.targets = plain({"A", "B"}), .next = "DISPLAY"}),
        unstring_ws_in(" INTO A B ELSE MOVE 1 TO B",
                       {.targets = plain({"A", "B"}), .next = "ELSE"}),
        unstring_ws_in(" INTO A END-IF", {.targets = plain({"A"}), .next = "END-IF"}),
        unstring_ws_in(" INTO A END-READ", {.targets = plain({"A"}), .next = "END-READ"}),
        unstring_ws_in(" INTO A NOT INVALID KEY MOVE 1 TO B",
                       {.targets = plain({"A"}), .next = "NOT"}),
        // A paragraph header inside the INTO list ends the statement, with one warning.
        UnstringCase{.source = "           UNSTRING WS-IN DELIMITED BY SPACE INTO WS-A WS-B\n"
                               "       NEXT-PARA.\n",
                     .source_field = "WS-IN",
                     .delimiters = {"SPACE"},
                     .targets = plain({"WS-A", "WS-B"}),
                     .next = "NEXT-PARA",
                     .warnings = 1,
                     .format = SourceFormat::fixed}));

class TextReferences : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(TextReferences, ListEveryOperandAndDataName) {
  expect_references(GetParam(), data_statements());
}

// Here literals keep their quotes, as in ' ' and ',', although the node's own delimiter list holds
// a bare comma. SIZE appears in neither list. D (I) is one operand but two data names, D and I.
// The delimiter and count fields of a target come right after it, so the last row lists S, A, D,
// C.
INSTANTIATE_TEST_SUITE_P(
    Forms, TextReferences,
    ::testing::Values(ReferenceCase{"STRING F OF G ' ' DELIMITED BY SIZE INTO D (I) POINTER P.",
                                    "STRING",
                                    {"F OF G", "' '", "D(I)", "P"},
                                    {"F", "G", "D", "I", "P"}},
                      ReferenceCase{"STRING.", "STRING", {}, {}},
                      ReferenceCase{
                          "UNSTRING SRC DELIMITED ',' INTO OUT-1 OUT-2 POINTER PTR TALLYING TLY.",
                          "UNSTRING",
                          {"SRC", "','", "OUT-1", "OUT-2", "PTR", "TLY"},
                          {"SRC", "OUT-1", "OUT-2", "PTR", "TLY"}},
                      ReferenceCase{"UNSTRING S INTO A DELIMITER IN D COUNT IN C.",
                                    "UNSTRING",
                                    {"S", "A", "D", "C"},
                                    {"S", "A", "D", "C"}}));

// UNSTRING contains STRING, so a match on part of the word would let one parser take the other's
// statements; the two refused cases guard against that. Letter case doesn't matter, as the
// mixed-case Unstring shows.
TEST(TextParsers, MatchTheirOwnVerbOnly) {
  ostrevan::parsers::statements::StringStatementParser string_parser;
  ostrevan::parsers::statements::UnstringStatementParser unstring_parser;
  EXPECT_TRUE(
      string_parser.matches(*StatementFixture("string a into b.", data_statements()).stream));
  EXPECT_FALSE(
      string_parser.matches(*StatementFixture("UNSTRING A INTO B.", data_statements()).stream));
  EXPECT_TRUE(
      unstring_parser.matches(*StatementFixture("Unstring a into b.", data_statements()).stream));
  EXPECT_FALSE(
      unstring_parser.matches(*StatementFixture("STRING A INTO B.", data_statements()).stream));
}

}  // namespace
