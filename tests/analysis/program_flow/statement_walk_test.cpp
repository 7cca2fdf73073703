// The statement walk visits what CobolProgram::statement_nodes() lists, in the same order.
#include "ostrevan/models/statement_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_trees.hpp"

namespace ostrevan::flow_trees {
namespace {

// Collects node addresses, so comparing two results checks identity and order, not merely equal
// content. The pointers own nothing and hold only while the program lives.
std::vector<const ASTNode*> walked(const CobolProgram& program) {
  std::vector<const ASTNode*> out;
  models::for_each_statement(program.procedure_division.get(),
                             [&out](const ASTNode& node) { out.push_back(&node); });
  return out;
}

TEST(StatementWalk, FollowsTheListedOrder) {
  // Top-level paragraphs come before the sections even when they follow them in the source;
  // nested bodies of every kind, null entries, and a section replaced by a later one of its name.
  auto evaluation = evaluate({expression("X")}, {when({literal("1")}, list({plain("ADD")}))},
                             list({perform("P9")}));
  auto clauses = with_clauses(
      "XmlParse", "XML",
      {{"on_exception", list({plain("DISPLAY")})}, {"not_on_exception", list({go_to("P1")})}});
  // Three handler bodies on one call pin down their order relative to each other, and the inline
  // PERFORM in one of them adds a further level.
  auto handled = call("SUB");
  handled->on_overflow = list({plain("MOVE")});
  handled->on_exception = list({plain("DISPLAY"), perform({}, list({plain("ADD")}))});
  handled->not_on_exception = list({go_to("P1")});
  auto unhandled = call("SUB");
  unhandled->not_on_exception = list({plain("CONTINUE")});
  auto d = division(
      {paragraph("P1", list({if_("A = 1", list({plain(), perform({}, list({plain("ADD")}))}),
                                 list({read_at_end(list({stop()}))})),
                             nullptr, evaluation})),
       paragraph("P2", list({clauses, handled, unhandled, plain("EXIT")}))},
      {section("S1", {paragraph("", list({plain("USE")})), paragraph("S1P", list({goback()}))}),
       section("S2", {paragraph("S2P", list({plain()}))}),
       section("S1", {paragraph("S1Q", list({call("SUB")}))})});
  CobolProgram program("PROG");
  program.procedure_division = d;
  const std::vector<const ASTNode*> expected = program.statement_nodes();
  // Two empty lists would also compare equal, so a minimum size is required before the comparison
  // means anything.
  ASSERT_GE(expected.size(), 22u);
  EXPECT_EQ(walked(program), expected);
}

// The division pointer handed to the walk is null here, so the walk has to accept null and make no
// visit.
TEST(StatementWalk, NoDivisionVisitsNothing) {
  const CobolProgram program("PROG");
  EXPECT_TRUE(walked(program).empty());
}

TEST(StatementWalk, DeepNestingOnASmallStack) {
  std::size_t visited = 0;
  // The tree is built, walked and released inside the callback, so all three steps have to fit the
  // small stack despite the depth.
  ASSERT_TRUE(run_on_small_stack([&visited] {
    CobolProgram program("DEEP");
    program.procedure_division = division({paragraph("DEEP", {deep_statement(100000)})});
    models::for_each_statement(program.procedure_division.get(),
                               [&visited](const ASTNode&) { ++visited; });
  }));
  // A depth of 100000 gives 100001 nodes; a skipped or repeated node would change the count.
  EXPECT_EQ(visited, 100001u);
}

TEST(StatementWalk, MatchesTheListOnTheSampleApplication) {
  const bool found =
      for_each_sample_program([](const std::string& name, const CobolProgram& program) {
        EXPECT_EQ(walked(program), program.statement_nodes()) << name;
      });
  // Without samples the comparison above never runs, and a plain pass would hide that, so the test
  // reports a skip.
  if (!found) GTEST_SKIP() << "no sample application in the corpus";
}

}  // namespace
}  // namespace ostrevan::flow_trees
