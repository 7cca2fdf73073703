#include "ostrevan/parsers/statements/halvenor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"
#include "support/data_statement_fixture.hpp"

namespace ostrevan::models {

std::ostream& operator<<(std::ostream& out, const UnstringTarget& t) {
  return out << "(" << t.name << ", " << t.delimiter_in.value_or("-") << ", "
             << t.count_in.value_or("-") << ")";
}

}  // namespace ostrevan::models

namespace {

using ostrevan::core::SourceFormat;
using ostrevan::data_statement_testing::DataStatementFixture;
using ostrevan::models::MoveStatement;
using ostrevan::models::Statement;
using ostrevan::models::StatementList;
using ostrevan::models::StringStatement;
using ostrevan::models::UnstringStatement;
using ostrevan::models::UnstringTarget;
using Strings = std::vector<std::string>;
using Text = std::optional<std::string>;
constexpr std::nullopt_t none = std::nullopt;

// One line per body statement: "MOVE source -> targets" for a MOVE, else the class name.
std::optional<Strings> describe(const std::optional<StatementList>& body) {
  if (!body) return std::nullopt;
  Strings out;
  for (const auto& node : *body) {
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
  std::vector<const ostrevan::models::ASTNode*> in_bodies;
  for (const auto& body : stmt.bodies()) {
    for (const auto& node : *body.statements)
      in_bodies.push_back(node.get());
  }
  std::vector<const ostrevan::models::ASTNode*> children;
  for (const auto& node : stmt.children)
    children.push_back(node.get());
  EXPECT_EQ(in_bodies, children);
}

// ---- STRING -------------------------------------------------------------------------------

struct StringCase {
  const char* source;
  Strings operands;
  Strings delimiters;
  Text into;
  Text pointer;
  std::optional<Strings> on_overflow;
  std::optional<Strings> not_on_overflow;
  std::string next;
};

void PrintTo(const StringCase& c, std::ostream* out) {
  *out << c.source;
}

class StringForms : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringForms, FillsTheNode) {
  const StringCase& c = GetParam();
  DataStatementFixture f(c.source);
  auto stmt = f.parse<StringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->operands, c.operands);
  EXPECT_EQ(stmt->delimiters, c.delimiters);
  EXPECT_EQ(stmt->into_target, c.into);
  EXPECT_EQ(stmt->pointer_variable, c.pointer);
  EXPECT_EQ(describe(stmt->on_overflow), c.on_overflow);
  EXPECT_EQ(describe(stmt->not_on_overflow), c.not_on_overflow);
  expect_bodies_are_children(*stmt);
  EXPECT_EQ(f.next_value(), c.next);
  EXPECT_TRUE(f.host.warnings.empty());
  EXPECT_TRUE(f.host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    RealForms, StringForms,
    ::testing::Values(
        StringCase{"STRING.", {}, {}, none, none, none, none, "<end>"},
        // Operands and delimiters are two lists, each in source order.
        StringCase{"STRING A B DELIMITED BY SIZE C DELIMITED BY ',' INTO D.",
                   {"A", "B", "C"},
                   {"SIZE", ","},
                   "D",
                   none,
                   none,
                   none,
                   "<end>"},
        StringCase{"STRING WS-FIRST DELIMITED BY SPACE ' ' DELIMITED BY SIZE WS-LAST DELIMITED BY "
                   "SPACE INTO WS-FULL WITH POINTER WS-PTR ON OVERFLOW MOVE 'Y' TO WS-OVF NOT ON "
                   "OVERFLOW MOVE 'N' TO WS-OVF END-STRING.",
                   {"WS-FIRST", " ", "WS-LAST"},
                   {"SPACE", "SIZE", "SPACE"},
                   "WS-FULL",
                   "WS-PTR",
                   Strings{"MOVE 'Y' -> WS-OVF"},
                   Strings{"MOVE 'N' -> WS-OVF"},
                   "<end>"},
        StringCase{"string a, b delimited by size into c with pointer p.",
                   {"a", "b"},
                   {"size"},
                   "c",
                   "p",
                   none,
                   none,
                   "<end>"},
        // Incomplete clauses record nothing; what follows meets the clause loop.
        StringCase{
            "STRING A DELIMITED SIZE INTO B.", {"A", "SIZE"}, {}, "B", none, none, none, "<end>"},
        StringCase{"STRING A DELIMITED BY.", {"A"}, {}, none, none, none, none, "<end>"},
        StringCase{
            "STRING A DELIMITED BY INTO D.", {"A", "D"}, {"INTO"}, none, none, none, none, "<end>"},
        StringCase{"STRING A POINTER P INTO B.",
                   {"A", "POINTER", "P"},
                   {},
                   "B",
                   none,
                   none,
                   none,
                   "<end>"},
        StringCase{"STRING A WITH P INTO B.", {"A", "P"}, {}, "B", none, none, none, "<end>"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B ON X.",
                   {"A", "X"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "<end>"},
        // Subscripts are not kept together.
        StringCase{"STRING A (1) DELIMITED BY SIZE INTO D (I).",
                   {"A", "1", "I"},
                   {"SIZE"},
                   "D",
                   none,
                   none,
                   none,
                   "<end>"},
        // Overflow bodies: bare OVERFLOW, NOT OVERFLOW, an empty body.
        StringCase{"STRING A DELIMITED BY SIZE INTO B OVERFLOW MOVE 1 TO C END-STRING",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   Strings{"MOVE 1 -> C"},
                   none,
                   "<end>"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B NOT OVERFLOW MOVE 1 TO C.",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   Strings{"MOVE 1 -> C"},
                   "<end>"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B ON OVERFLOW END-STRING.",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "<end>"},
        // A nested STRING with its own terminator; the NOT clause after it is the outer one's.
        StringCase{"STRING A DELIMITED BY SIZE INTO B ON OVERFLOW STRING C DELIMITED BY SIZE INTO "
                   "D END-STRING MOVE 2 TO E NOT ON OVERFLOW MOVE 1 TO E END-STRING.",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   Strings{"StringStatement", "MOVE 2 -> E"},
                   Strings{"MOVE 1 -> E"},
                   "<end>"},
        // The statement ends, token kept, before the next statement or the enclosing one's
        // ELSE, scope terminator or NOT phrase.
        StringCase{"STRING A DELIMITED BY SIZE INTO B END-STRING MOVE 1 TO C",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "MOVE"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B DISPLAY B",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "DISPLAY"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B ELSE MOVE 1 TO C",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "ELSE"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B END-IF",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "END-IF"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B END-PERFORM",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "END-PERFORM"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B WHEN OTHER",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "WHEN"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B NOT AT END MOVE 1 TO C",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "NOT"},
        StringCase{"STRING A DELIMITED BY SIZE INTO B NOT ON EXCEPTION MOVE 1 TO C",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   none,
                   none,
                   "NOT"},
        // An overflow body ends at the enclosing statement's ELSE too.
        StringCase{"STRING A DELIMITED BY SIZE INTO B ON OVERFLOW MOVE 1 TO C ELSE MOVE 2 TO C",
                   {"A"},
                   {"SIZE"},
                   "B",
                   none,
                   Strings{"MOVE 1 -> C"},
                   none,
                   "ELSE"}));

TEST(StringParser, StopsAtAParagraphHeaderWithOneWarning) {
  DataStatementFixture f(
      "           STRING WS-A DELIMITED BY SIZE INTO WS-B\n"
      "       NEXT-PARA.\n",
      SourceFormat::fixed);
  auto stmt = f.parse<StringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->into_target, "WS-B");
  EXPECT_EQ(f.host.warnings.size(), 1u);
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

// Machine-generated nesting: each STRING holds the next in its ON OVERFLOW body. Past the
// framework's nesting limit the inner statements come out as siblings; none is lost and the
// stack holds.
TEST(StringParser, DeepOverflowNestingKeepsEveryStatement) {
  constexpr int kDepth = 600;
  std::string source;
  for (int i = 0; i < kDepth; ++i)
    source += "STRING A DELIMITED BY SIZE INTO B ON OVERFLOW\n";
  source += "MOVE 1 TO C.\n";
  DataStatementFixture f(source);
  auto stmt = f.parse<StringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->find_all_by_type("StringStatement").size(), static_cast<std::size_t>(kDepth - 1));
  EXPECT_EQ(stmt->find_all_by_type("MoveStatement").size(), 1u);
  EXPECT_FALSE(f.host.errors.empty());
  EXPECT_EQ(f.next_value(), "<end>");
}

// ---- UNSTRING -----------------------------------------------------------------------------

struct UnstringCase {
  const char* source;
  Text source_field;
  Strings delimiters;
  std::vector<UnstringTarget> targets;
  Text pointer;
  Text tallying;
  std::optional<Strings> on_overflow;
  std::optional<Strings> not_on_overflow;
  std::string next;
};

void PrintTo(const UnstringCase& c, std::ostream* out) {
  *out << c.source;
}

class UnstringForms : public ::testing::TestWithParam<UnstringCase> {};

TEST_P(UnstringForms, FillsTheNode) {
  const UnstringCase& c = GetParam();
  DataStatementFixture f(c.source);
  auto stmt = f.parse<UnstringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->source, c.source_field);
  EXPECT_EQ(stmt->delimiters, c.delimiters);
  EXPECT_EQ(stmt->into_targets, c.targets);
  EXPECT_EQ(stmt->pointer_variable, c.pointer);
  EXPECT_EQ(stmt->tallying_variable, c.tallying);
  EXPECT_EQ(describe(stmt->on_overflow), c.on_overflow);
  EXPECT_EQ(describe(stmt->not_on_overflow), c.not_on_overflow);
  expect_bodies_are_children(*stmt);
  EXPECT_EQ(f.next_value(), c.next);
  EXPECT_TRUE(f.host.warnings.empty());
  EXPECT_TRUE(f.host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    RealForms, UnstringForms,
    ::testing::Values(
        UnstringCase{"UNSTRING.", none, {}, {}, none, none, none, none, "<end>"},
        UnstringCase{"UNSTRING WS-DATE DELIMITED BY '/' INTO WS-MM WS-DD WS-YY WITH POINTER WS-P "
                     "TALLYING IN WS-T ON OVERFLOW MOVE 'Y' TO WS-ERR NOT ON OVERFLOW MOVE 'N' TO "
                     "WS-ERR END-UNSTRING.",
                     "WS-DATE",
                     {"/"},
                     {{"WS-MM", none, none}, {"WS-DD", none, none}, {"WS-YY", none, none}},
                     "WS-P",
                     "WS-T",
                     Strings{"MOVE 'Y' -> WS-ERR"},
                     Strings{"MOVE 'N' -> WS-ERR"},
                     "<end>"},
        UnstringCase{"unstring ws-in delimited by ',' or space into a b.",
                     "ws-in",
                     {",", "space"},
                     {{"a", none, none}, {"b", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        // ALL leaves no trace; DELIMITED without BY records nothing.
        UnstringCase{"UNSTRING WS-IN DELIMITED BY ALL SPACE OR ALL '*' INTO A.",
                     "WS-IN",
                     {"SPACE", "*"},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN DELIMITED SPACE INTO A.",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN DELIMITED BY INTO A B.",
                     "WS-IN",
                     {"INTO"},
                     {},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        // DELIMITER IN and COUNT IN belong to the target before them, or to the first one.
        UnstringCase{"UNSTRING WS-IN INTO A DELIMITER IN D1 COUNT IN C1, B COUNT C2 C.",
                     "WS-IN",
                     {},
                     {{"A", "D1", "C1"}, {"B", none, "C2"}, {"C", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO DELIMITER IN D A B.",
                     "WS-IN",
                     {},
                     {{"A", "D", none}, {"B", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO A DELIMITER D1 DELIMITER D2.",
                     "WS-IN",
                     {},
                     {{"A", "D2", none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO A 5 B.",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO.", "WS-IN", {}, {}, none, none, none, none, "<end>"},
        // Incomplete WITH POINTER and TALLYING IN record nothing.
        UnstringCase{"UNSTRING WS-IN INTO A WITH P TALLYING T.",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        // Overflow bodies; a bare OVERFLOW opens the ON OVERFLOW clause.
        UnstringCase{"UNSTRING WS-IN INTO A OVERFLOW MOVE 1 TO B END-UNSTRING",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     Strings{"MOVE 1 -> B"},
                     none,
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO A NOT OVERFLOW MOVE 1 TO B.",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     Strings{"MOVE 1 -> B"},
                     "<end>"},
        UnstringCase{"UNSTRING WS-IN INTO A ON OVERFLOW END-UNSTRING.",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "<end>"},
        // The statement ends, token kept, at the next statement or the enclosing one's words.
        UnstringCase{"UNSTRING WS-IN INTO A END-UNSTRING MOVE 1 TO B",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "MOVE"},
        UnstringCase{"UNSTRING WS-IN INTO A B DISPLAY A",
                     "WS-IN",
                     {},
                     {{"A", none, none}, {"B", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "DISPLAY"},
        UnstringCase{"UNSTRING WS-IN INTO A B ELSE MOVE 1 TO B",
                     "WS-IN",
                     {},
                     {{"A", none, none}, {"B", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "ELSE"},
        UnstringCase{"UNSTRING WS-IN INTO A END-IF",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "END-IF"},
        UnstringCase{"UNSTRING WS-IN INTO A END-READ",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "END-READ"},
        UnstringCase{"UNSTRING WS-IN INTO A NOT INVALID KEY MOVE 1 TO B",
                     "WS-IN",
                     {},
                     {{"A", none, none}},
                     none,
                     none,
                     none,
                     none,
                     "NOT"}));

TEST(UnstringParser, AHeaderInsideTheIntoListEndsTheStatementWithOneWarning) {
  DataStatementFixture f(
      "           UNSTRING WS-IN DELIMITED BY SPACE INTO WS-A WS-B\n"
      "       NEXT-PARA.\n",
      SourceFormat::fixed);
  auto stmt = f.parse<UnstringStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->into_targets,
            (std::vector<UnstringTarget>{{"WS-A", none, none}, {"WS-B", none, none}}));
  EXPECT_EQ(f.host.warnings.size(), 1u);
  EXPECT_EQ(f.next_value(), "NEXT-PARA");
}

TEST(TextParsers, MatchTheirOwnVerbOnly) {
  ostrevan::parsers::statements::StringStatementParser string_parser;
  ostrevan::parsers::statements::UnstringStatementParser unstring_parser;
  EXPECT_TRUE(string_parser.matches(*DataStatementFixture("string a into b.").stream));
  EXPECT_FALSE(string_parser.matches(*DataStatementFixture("UNSTRING A INTO B.").stream));
  EXPECT_TRUE(unstring_parser.matches(*DataStatementFixture("Unstring a into b.").stream));
  EXPECT_FALSE(unstring_parser.matches(*DataStatementFixture("STRING A INTO B.").stream));
}

}  // namespace
