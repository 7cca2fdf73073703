/*
 * Checks the one-line summary made from a branch's statement list and the text rendered for its
 * condition.
 */
#include <gtest/gtest.h>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/analysis/program_flow/condition_text.hpp"
#include "ostrevan/analysis/program_flow/statement_text.hpp"

namespace ostrevan::flow_trees {
namespace {

TEST(ArmSummary, DirectStatementsOnly) {
  auto thru = perform("P1");
  thru->thru_paragraph = "P3";
  // No statement type is set on this call, so the summary shows the class name in its place.
  auto untyped_call = std::make_shared<CallStatement>(at());
  untyped_call->set_called_program("SUB2", false);
  struct Case {
    StatementList statements;
    const char* summary;
  };
  // Three statements are spelled out and the rest are counted without nulls: six entries less one
  // null leave five, hence "(+2 more)". Nested statements add nothing, so DEEP and NESTED do not
  // show up.
  const Case cases[] = {
      {{}, ""},
      {list({nullptr}), ""},
      {list({plain(), thru, go_to("P2")}), "MOVE; PERFORM P1 THRU P3; GO TO P2"},
      {list({go_to_depending({"A", "B"}, "X"), perform(std::nullopt, list({perform("DEEP")})),
             untyped_call, plain(), nullptr, plain("ADD")}),
       "GO TO A B; PERFORM; CallStatement SUB2 (+2 more)"},
      {list({if_("A", {perform("NESTED")}), call("SUB1")}), "IF; CALL SUB1"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(flow::summarize_arm(test.statements), test.summary);
}

TEST(ConditionText, TextOrEmpty) {
  EXPECT_EQ(flow::render_condition_text(nullptr), "");
  EXPECT_EQ(flow::render_condition_text(condition("WS-A NOT = SPACES").get()), "WS-A NOT = SPACES");
}

}  // namespace
}  // namespace ostrevan::flow_trees
