/*
 * Checks where read_condition stops in a token stream and what it collects on the way. Each table
 * row is lexed, read once, and compared by text, operands, data names and the token the cursor
 * rests on afterwards. A separate test covers turning the result into model nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/parsers/statements/_conditions.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::statements::_conditions {
namespace {

using test_support::cursor_value;
using test_support::lex_stream;

struct ConditionCase {
  const char* source;
  std::string text;
  // Whole operands, literals included, whereas data_names splits them into bare names: X OF G is
  // one operand but gives X and G.
  std::vector<std::string> operands;
  std::vector<std::string> data_names;
  // Only the token at the cursor, not all remaining text: NEXT SENTENCE gives "NEXT".
  std::string rest;
};

class ConditionReaderTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionReaderTest, EndsWhereCobolEndsIt) {
  const ConditionCase& c = GetParam();
  auto stream = lex_stream(c.source, core::SourceFormat::free);
  // ALSO and AFTER are stop words supplied by the caller. The rows ending at MOVE, THEN, WHEN or a
  // period show that those end a condition without being passed.
  const ConditionText read = read_condition(*stream, {"ALSO", "AFTER"});
  EXPECT_EQ(read.text, c.text);
  EXPECT_EQ(read.operands, c.operands);
  EXPECT_EQ(read.data_names, c.data_names);
  // The ending token must stay unconsumed for whoever reads next.
  EXPECT_EQ(cursor_value(*stream), c.rest);
}

// Spacing is normalised but case is kept: "( b ( i ) > 1" becomes "(b(i) > 1". The figurative
// constant spaces is an operand, yet not a data name.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConditionReaderTest,
    ::testing::Values(
        ConditionCase{"WS-A = 1 OR 2 MOVE", "WS-A = 1 OR 2", {"WS-A", "1", "2"}, {"WS-A"}, "MOVE"},
        ConditionCase{"ws-a not = spaces and ( b ( i ) > 1 or c ) then",
                      "ws-a not = spaces and (b(i) > 1 or c)",
                      {"ws-a", "spaces", "b(i)", "1", "c"},
                      {"ws-a", "b", "i", "c"},
                      "then"},
        ConditionCase{"A IS NOT NUMERIC ELSE", "A IS NOT NUMERIC", {"A"}, {"A"}, "ELSE"},
        ConditionCase{"WS-EOF NEXT SENTENCE", "WS-EOF", {"WS-EOF"}, {"WS-EOF"}, "NEXT"},
        ConditionCase{"NOT (X OF G >= FUNCTION LENGTH(Y)) END-IF",
                      "NOT (X OF G >= FUNCTION LENGTH(Y))",
                      {"X OF G", "FUNCTION LENGTH(Y)"},
                      {"X", "G", "Y"},
                      "END-IF"},
        ConditionCase{"A GREATER THAN OR EQUAL TO B(1:2). X",
                      "A GREATER THAN OR EQUAL TO B(1:2)",
                      {"A", "B(1:2)"},
                      {"A", "B"},
                      "."},
        ConditionCase{"I > 10 AFTER J", "I > 10", {"I", "10"}, {"I"}, "AFTER"},
        ConditionCase{"(A + 1) * 2 ALSO TRUE", "(A + 1) * 2", {"A", "1", "2"}, {"A"}, "ALSO"},
        ConditionCase{"T-KEY(IDX) = WS-KEY WHEN",
                      "T-KEY(IDX) = WS-KEY",
                      {"T-KEY(IDX)", "WS-KEY"},
                      {"T-KEY", "IDX", "WS-KEY"},
                      "WHEN"},
        ConditionCase{
            "X = 'A' EXEC CICS RETURN END-EXEC", "X = 'A'", {"X", "'A'"}, {"X"}, "CICS RETURN"}));

TEST(ConditionReaderTest, ModelNodes) {
  auto stream = lex_stream("A = B", core::SourceFormat::free);
  // Without stop words the condition runs to the end of the input.
  const ConditionText read = read_condition(*stream);
  EXPECT_EQ(read.to_condition()->to_dict().dump(), R"({"type":"Condition","text":"A = B"})");
  EXPECT_EQ(read.to_expression()->class_name(), "Expression");
  // An empty result gives a null node rather than a Condition with empty text.
  EXPECT_EQ(ConditionText().to_condition(), nullptr);
}

}  // namespace
}  // namespace ostrevan::parsers::statements::_conditions
