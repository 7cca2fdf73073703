/*
 * Checks the analyzer that finds which program names a dynamic CALL may reach, by following VALUE
 * clauses and MOVEs into the variable it names. A MOVE hands on the values and the incomplete mark
 * that its source has at that point of the walk. Results are written into the CALL nodes, as
 * possible_values and a metadata flag, so the tests keep a pointer to the node and read it after
 * analyze(). The analyzer also answers queries by variable name, for the program it analyzed last.
 */
#include "ostrevan/analysis/ylmaret.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/inventory/trees.hpp"

namespace ostrevan::inventory_trees {
namespace {

using analysis::ylmaret::DynamicCallAnalyzer;
using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

constexpr const char* kIncomplete = "possible_values_incomplete";

// Asks for the key before reading it, so a CALL without the mark gives false and no missing key is
// looked up.
bool marked_incomplete(const models::CallStatement& call) {
  return call.metadata.contains(kIncomplete) && call.metadata[kIncomplete] == true;
}

struct FlowCase {
  const char* name;
  std::vector<NodePtr> nodes;
  // What the CALL WS-PGM node holds afterwards.
  Strings possible_values;
  // Independent of the values: an empty list with false means nothing was recorded, with true that
  // a source could not be traced.
  bool incomplete;
};

TEST(DynamicCallAnalyzer, ValueFlowIntoTheCall) {
  // In the case of the flowing mark, WS-A holds PROGA and then receives WS-IN, which has no
  // values, so WS-A becomes incomplete; MOVE WS-A TO WS-PGM passes on both PROGA and the mark. In
  // the last case the source is also a target of its own MOVE, so its values must not be lost
  // before WS-PGM has received them.
  FlowCase cases[] = {
      {"a VALUE clause", {data_item("WS-PGM", "'PROGA'")}, {"PROGA"}, false},
      {"VALUE and MOVE, sorted whatever the order",
       {move("'PROGB'", {"WS-PGM"}), data_item("WS-PGM", "'PROGA'")},
       {"PROGA", "PROGB"},
       false},
      {"a sender without values makes the target incomplete",
       {data_item("WS-INPUT", std::nullopt), move("WS-INPUT", {"WS-PGM"})},
       {},
       true},
      {"incomplete beside a VALUE: both written",
       {data_item("WS-PGM", "'PROGA'"), move("WS-INPUT", {"WS-PGM"})},
       {"PROGA"},
       true},
      {"a chain of MOVEs",
       {move("'PROGC'", {"WS-A"}), move("WS-A", {"WS-B"}), move("WS-B", {"WS-PGM"})},
       {"PROGC"},
       false},
      {"names match case-blind, values keep their case",
       {data_item("ws-pgm", std::nullopt), move("'progc'", {"Ws-Pgm"})},
       {"progc"},
       false},
      {"an empty literal records nothing and marks nothing", {move("''", {"WS-PGM"})}, {}, false},
      {"a hexadecimal literal is untraceable", {move("X'C1'", {"WS-PGM"})}, {}, true},
      {"QUOTE is no figurative constant here", {move("QUOTE", {"WS-PGM"})}, {}, true},
      {"an ALL literal is untraceable", {move("ALL '*'", {"WS-PGM"})}, {}, true},
      {"the incomplete mark flows with the values",
       {data_item("WS-A", "'PROGA'"), move("WS-IN", {"WS-A"}), move("WS-A", {"WS-PGM"})},
       {"PROGA"},
       true},
      {"one MOVE to several targets", {move("'PROGD'", {"WS-OTHER", "WS-PGM"})}, {"PROGD"}, false},
      {"a MOVE of a name into itself and another keeps both whole",
       {data_item("WS-A", "'PROGA'"), move("WS-IN", {"WS-A"}), move("ws-a", {"WS-A", "WS-PGM"})},
       {"PROGA"},
       true},
  };
  for (FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = call("ws-pgm", true);
    // The CALL goes last, after the nodes that feed it. Its lower-case name has to match WS-PGM in
    // the cases.
    c.nodes.push_back(target);
    auto program = program_of(std::move(c.nodes));
    DynamicCallAnalyzer().analyze(*program);
    EXPECT_EQ(target->possible_values, c.possible_values);
    EXPECT_EQ(marked_incomplete(*target), c.incomplete);
    // Without the mark the key must be absent altogether; a stored false would not do.
    if (!c.incomplete) {
      EXPECT_FALSE(target->metadata.contains(kIncomplete));
    }
  }
}

TEST(DynamicCallAnalyzer, ValuesAreSnapshotsAtTheMove) {
  // No VALUE on WS-A: WS-B is incomplete and gets nothing from the later literal.
  auto bare = program_of({move("WS-A", {"WS-B"}), move("'PROGX'", {"WS-A"})});
  DynamicCallAnalyzer analyzer;
  analyzer.analyze(*bare);
  EXPECT_TRUE(analyzer.get_variable_values("WS-B").empty());
  // WS-B was marked incomplete but holds no value, and such a name is not listed as tracked.
  EXPECT_THAT(analyzer.get_all_tracked_variables(), ElementsAre("WS-A"));

  auto valued =
      program_of({data_item("WS-A", "'PROGA'"), move("WS-A", {"WS-B"}), move("'PROGX'", {"WS-A"})});
  analyzer.analyze(*valued);
  // WS-B took PROGA when the MOVE ran; PROGX reached WS-A afterwards and stays there.
  EXPECT_THAT(analyzer.get_variable_values("ws-b"), ElementsAre("PROGA"));
  EXPECT_THAT(analyzer.get_variable_values("WS-A"), ElementsAre("PROGA", "PROGX"));
  EXPECT_THAT(analyzer.get_all_tracked_variables(), ElementsAre("WS-A", "WS-B"));
}

TEST(DynamicCallAnalyzer, RecordedLiteralValues) {
  struct Case {
    const char* source;
    Strings values;
  };
  // Contents of quotes are taken as they stand, so the doubled apostrophe in 'IT''S' is not
  // reduced to one. Figurative constants become a single character whatever the size of the
  // target.
  const Case cases[] = {
      {"SPACES", {" "}},
      {"ZERO", {"0"}},
      {"123", {"123"}},
      {"-1.5", {"-1.5"}},
      {"'IT''S'", {"IT''S"}},
      {"\"PROGQ\"", {"PROGQ"}},
      {"LOW-VALUE", {std::string(1, '\0')}},
      {"high-values", {"\xC3\xBF"}},
      {"\xD9\xA3", {"\xD9\xA3"}},  // ARABIC-INDIC DIGIT THREE counts as a digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    DynamicCallAnalyzer analyzer;
    auto program = program_of({move(c.source, {"WS-PGM"})});
    analyzer.analyze(*program);
    EXPECT_EQ(analyzer.get_variable_values("WS-PGM"), c.values);
  }
}

// The two functions answer different questions: extraction also returns name-shaped text such as
// PROGRAM-A, so getting a value back does not prove that the source was a literal.
TEST(DynamicCallAnalyzer, LiteralTestAndExtraction) {
  struct Case {
    std::optional<std::string> source;
    bool definite;
    std::optional<std::string> value;
  };
  // A lone quote shows the split: it is no definite literal, yet extraction gives the empty text,
  // not nullopt. TWO WORDS and X'C1' are neither literals nor name-shaped and give nothing.
  const Case cases[] = {
      {std::nullopt, false, std::nullopt},
      {"", false, std::nullopt},
      {"  'ABC'  ", true, "ABC"},
      {"'", false, ""},
      {"''", true, ""},
      {"+12.50", true, "+12.50"},
      {"-.", false, "-."},  // no digit, but the hyphen makes it name-shaped
      {"PROGRAM-A", false, "PROGRAM-A"},
      {"WSPGM", false, "WSPGM"},
      {"Zeroes", true, "0"},
      {"NULL", false, "NULL"},
      {"TWO WORDS", false, std::nullopt},
      {"X'C1'", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.value_or("<absent>"));
    // The view refers to the string inside the case, which outlives both calls.
    const std::optional<std::string_view> source =
        c.source ? std::optional<std::string_view>(*c.source) : std::nullopt;
    EXPECT_EQ(DynamicCallAnalyzer::_is_definite_literal(source), c.definite);
    EXPECT_EQ(DynamicCallAnalyzer::_extract_literal_value(source), c.value);
  }
}

TEST(DynamicCallAnalyzer, ValueClauseForms) {
  // VALUE text that extraction would reject, such as TWO WORDS, is recorded whole. The item with
  // an empty name is skipped, while FILLER is tracked like an ordinary name.
  auto program = program_of({data_item("A", "TWO WORDS"), data_item("B", "'QUOTED WORDS'"),
                             data_item("C", "''"), data_item("D", "NULL"),
                             data_item("", "'NONAME'"), data_item("FILLER", "'FILL'")});
  DynamicCallAnalyzer analyzer;
  analyzer.analyze(*program);
  EXPECT_THAT(analyzer.get_variable_values("A"), ElementsAre("TWO WORDS"));
  EXPECT_THAT(analyzer.get_variable_values("B"), ElementsAre("QUOTED WORDS"));
  // A VALUE of '' records the empty text as a value, unlike a MOVE of '', which records nothing.
  EXPECT_THAT(analyzer.get_variable_values("C"), ElementsAre(""));
  EXPECT_THAT(analyzer.get_variable_values("D"), ElementsAre("NULL"));
  EXPECT_THAT(analyzer.get_all_tracked_variables(), ElementsAre("A", "B", "C", "D", "FILLER"));
}

TEST(DynamicCallAnalyzer, WritesOnlyDynamicCallsWithAName) {
  // A data item is also named PROGA, so a value written here would mean that the static CALL was
  // wrongly treated as a variable.
  auto static_call = call("PROGA", false);
  auto unnamed = std::make_shared<models::CallStatement>();
  unnamed->is_dynamic = true;
  auto unknown = call("WS-NOTHING", true);
  // Nothing is known about WS-NOTHING, and in that case the values already on the node must be
  // left alone, not cleared.
  unknown->set_possible_values({"KEPT"});
  auto program = program_of({data_item("PROGA", "'X'"), static_call, unnamed, unknown});
  DynamicCallAnalyzer analyzer;
  analyzer.analyze(*program);
  EXPECT_TRUE(static_call->possible_values.empty());
  EXPECT_TRUE(static_call->metadata.empty());
  EXPECT_TRUE(unnamed->possible_values.empty());
  EXPECT_THAT(unknown->possible_values, ElementsAre("KEPT"));
  EXPECT_TRUE(unknown->metadata.empty());

  // A second run on the same tree writes the same again.
  auto dynamic = call("WS-PGM", true);
  auto twice = program_of({data_item("WS-PGM", "'P1'"), move("WS-X", {"WS-PGM"}), dynamic});
  analyzer.analyze(*twice);
  analyzer.analyze(*twice);
  EXPECT_THAT(dynamic->possible_values, ElementsAre("P1"));
  EXPECT_TRUE(marked_incomplete(*dynamic));
  // The repeated run neither duplicates P1 nor adds a second metadata key.
  EXPECT_EQ(dynamic->metadata.size(), 1u);
}

TEST(DynamicCallAnalyzer, StateStartsEmptyAndIsRebuilt) {
  DynamicCallAnalyzer analyzer;
  EXPECT_TRUE(analyzer.get_all_tracked_variables().empty());
  EXPECT_TRUE(analyzer.get_variable_values("WS-PGM").empty());
  // The program is destroyed at the end of this statement, so what the analyzer keeps must not
  // point into the tree.
  analyzer.analyze(*program_of({data_item("WS-PGM", "'P1'")}));
  analyzer.analyze(*program_of({data_item("WS-OTHER", "'P2'")}));
  EXPECT_THAT(analyzer.get_all_tracked_variables(), ElementsAre("WS-OTHER"));
}

TEST(DynamicCallAnalyzer, ParsedProgram) {
  const ParseResult parsed = parse_fixed(R"(IDENTIFICATION DIVISION.
PROGRAM-ID. DYNCALL.
DATA DIVISION.
WORKING-STORAGE SECTION.
01  WS-PGM      PIC X(8) VALUE 'PROGA'.
01  WS-NEXT     PIC X(8).
01  WS-INPUT    PIC X(8).
01  WS-OTHER    PIC X(8) VALUE SPACES.
PROCEDURE DIVISION.
MAIN-PARA.
    IF WS-INPUT = 'B'
        MOVE 'PROGB' TO WS-PGM
    END-IF
    CALL WS-PGM USING WS-INPUT
    MOVE WS-INPUT TO WS-NEXT
    CALL WS-NEXT
    CALL 'STATIC1'
    CALL WS-OTHER
    GOBACK.
)");
  // The message is evaluated just on failure, when front() has an error to return.
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  const auto calls = statements_of<models::CallStatement>(*parsed.program);
  ASSERT_EQ(calls.size(), 4u);
  // The parser leaves the lists empty, so the values checked below come from the analyzer.
  for (const auto& c : calls)
    EXPECT_TRUE(c->possible_values.empty());

  DynamicCallAnalyzer().analyze(*parsed.program);
  // The MOVE in the IF counts beside the VALUE, since conditions are not evaluated: either program
  // may be called.
  EXPECT_THAT(calls[0]->possible_values, ElementsAre("PROGA", "PROGB"));
  EXPECT_FALSE(calls[0]->metadata.contains(kIncomplete));
  EXPECT_TRUE(calls[1]->possible_values.empty());
  // WS-INPUT has no VALUE and receives no MOVE, so what WS-NEXT holds cannot be known.
  EXPECT_TRUE(marked_incomplete(*calls[1]));
  EXPECT_FALSE(calls[2]->is_dynamic);
  EXPECT_TRUE(calls[2]->possible_values.empty());
  // VALUE SPACES is tracked as one blank, not as the eight of the PICTURE.
  EXPECT_THAT(calls[3]->possible_values, ElementsAre(" "));
}

}  // namespace
}  // namespace ostrevan::inventory_trees
