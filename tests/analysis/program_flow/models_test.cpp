/*
 * Checks the records that flow analysis fills in: edges, nodes, branch nodes with their arms,
 * statement counts, the node map and the edge type sets. The tests build records directly, change
 * one and look at another, or compare their JSON form with literal text. The edge type test walks
 * one table against the full list of types and the three category sets, so a new type needs a row
 * there.
 */
#include <gtest/gtest.h>

#include <string>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/models.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan::analysis::program_flow {
namespace {

using models::SourceLocation;

TEST(FlowRecords, DefaultsAreFreshPerRecord) {
  FlowEdge edge("A", "B", FlowEdgeType::GOTO, SourceLocation(3, 8));
  // Fields that were never set still appear in the JSON, as null, false or an empty list, and the
  // keys have a fixed order.
  EXPECT_EQ(core::json::dumps(edge.to_dict()),
            R"({"source": "A", "target": "B", "edge_type": "GOTO", )"
            R"("location": {"line": 3, "column": 8}, "condition": null, "is_loop": false, )"
            R"("perform_type": null, "thru_target": null, "range_members": []})");

  FlowNode first("A", "PARAGRAPH", SourceLocation(1, 8));
  FlowNode second("B", "PARAGRAPH", SourceLocation(2, 8));
  // Only the first node is changed. If the two shared their containers, the checks on the second
  // would fail.
  first.statement_types.add("MOVE");
  first.decisions.emplace_back();
  EXPECT_TRUE(second.statement_types.empty());
  EXPECT_TRUE(second.decisions.empty());
  EXPECT_FALSE(second.exit_statement_kind);

  BranchNode node_a("A__IF_1", "IF", "A", std::nullopt, "IF");
  BranchNode node_b("B__IF_2", "IF", "B", std::nullopt, "IF");
  node_a.arms.push_back(std::make_shared<BranchArm>("A__IF_1__THEN", "THEN", "THEN", 0, ""));
  node_a.arms[0]->nested_call_targets.push_back("P1");
  BranchArm other("B__IF_2__THEN", "THEN", "THEN", 0, "");
  EXPECT_TRUE(node_b.arms.empty());
  EXPECT_TRUE(other.nested_call_targets.empty());
}

TEST(FlowRecords, StatementTypeCountsKeepFirstSeenOrder) {
  StatementTypeCounts counts;
  for (const char* type : {"MOVE", "IF", "MOVE", "DISPLAY", "MOVE"})
    counts.add(type);
  // MOVE is added three times but keeps the place of its first appearance, so the order is neither
  // alphabetical nor by count.
  EXPECT_EQ(core::json::dumps(counts.to_dict()), R"({"MOVE": 3, "IF": 1, "DISPLAY": 1})");
  EXPECT_EQ(counts.count("IF"), 1);
  // A type that was never added counts as zero.
  EXPECT_EQ(counts.count("ADD"), 0);
}

TEST(FlowRecords, NodeMapKeepsTheFirstNodeOfAName) {
  FlowNodeMap nodes;
  auto section = std::make_shared<FlowNode>("MAIN", "SECTION", std::nullopt);
  nodes.insert(section);
  nodes.insert(std::make_shared<FlowNode>("P1", "PARAGRAPH", std::nullopt));
  // Reuses the name MAIN with another procedure type. The insert is ignored, so the size stays 2
  // and the lookup returns the very section object inserted first.
  nodes.insert(std::make_shared<FlowNode>("MAIN", "PARAGRAPH", std::nullopt));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes.get("MAIN"), section);
  EXPECT_EQ(nodes.get("NONE"), nullptr);
  std::vector<std::string> names;
  for (const auto& node : nodes)
    names.push_back(node->name);
  EXPECT_EQ(names, (std::vector<std::string>{"MAIN", "P1"}));
}

TEST(FlowEdgeTypes, NamesAndCategorySets) {
  using T = FlowEdgeType;
  struct Membership {
    T type;
    bool internal, perform, go_to;
  };
  // Rows must follow the order of all_flow_edge_types(), because the loop compares the two by
  // index.
  const Membership table[] = {
      {T::PERFORM, true, true, false},
      {T::PERFORM_THRU, true, true, false},
      {T::GOTO, true, false, true},
      {T::GOTO_DEPENDING, true, false, true},
      {T::FALL_THROUGH, true, false, false},
      {T::CALL, false, false, false},
      {T::CALL_DYNAMIC, false, false, false},
      {T::SORT_INPUT_PROCEDURE, true, true, false},
      {T::SORT_INPUT_PROCEDURE_THRU, true, true, false},
      {T::SORT_OUTPUT_PROCEDURE, true, true, false},
      {T::SORT_OUTPUT_PROCEDURE_THRU, true, true, false},
      {T::MERGE_OUTPUT_PROCEDURE, true, true, false},
      {T::MERGE_OUTPUT_PROCEDURE_THRU, true, true, false},
      {T::ALTER, true, false, true},
      {T::IF_BRANCH, true, false, false},
      {T::IF_THEN, true, false, false},
      {T::IF_ELSE, true, false, false},
      {T::EVALUATE_BRANCH, true, false, false},
      {T::EVALUATE_WHEN, true, false, false},
      {T::EVALUATE_WHEN_OTHER, true, false, false},
  };
  // Stops the test before the loop can read past a table that is too short.
  ASSERT_EQ(std::size(table), kFlowEdgeTypeCount);
  for (std::size_t i = 0; i < kFlowEdgeTypeCount; ++i) {
    const Membership& row = table[i];
    SCOPED_TRACE(std::string(to_string(row.type)));
    EXPECT_EQ(all_flow_edge_types()[i], row.type);
    EXPECT_EQ(INTERNAL_EDGE_TYPES.contains(row.type), row.internal);
    EXPECT_EQ(PERFORM_EDGE_TYPES.contains(row.type), row.perform);
    EXPECT_EQ(GOTO_EDGE_TYPES.contains(row.type), row.go_to);
  }
  // Of the 20 types, the two CALL types are not internal, which leaves 18. The perform set has two
  // PERFORM, four SORT and two MERGE types; the go-to set counts ALTER along with the two GOTO
  // types.
  EXPECT_EQ(INTERNAL_EDGE_TYPES.size(), 18u);
  EXPECT_EQ(PERFORM_EDGE_TYPES.size(), 8u);
  EXPECT_EQ(GOTO_EDGE_TYPES.size(), 3u);
  EXPECT_EQ(to_string(T::SORT_OUTPUT_PROCEDURE_THRU), "SORT_OUTPUT_PROCEDURE_THRU");
  EXPECT_EQ(to_string(T::EVALUATE_WHEN_OTHER), "EVALUATE_WHEN_OTHER");
}

}  // namespace
}  // namespace ostrevan::analysis::program_flow
