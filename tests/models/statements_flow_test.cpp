/*
 * Checks the statement nodes that hold other statements, and the walks that have to reach those
 * nested ones. The trees are built by hand: leaf() supplies CONTINUE nodes, append_to_body hangs
 * them in a branch, and program_with wraps the result so that get_all_statements and
 * find_all_by_type can run from the program down. Line numbers serve as identities, so an expected
 * walk is just a list of ints. The last test builds the same kinds of tree 100,000 levels deep and
 * walks and frees them on a thread with a small stack.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::models {
namespace {

// The line is the leaf's identity in the expected lists, so it has to be unique within one tree;
// the column is the same for all and is not checked.
std::shared_ptr<ContinueStatement> leaf(int line) {
  return std::make_shared<ContinueStatement>(SourceLocation(line, 12));
}

// Keeps the order of the walk. The location is dereferenced without a check, so the nodes passed
// in must have been built with one.
std::vector<int> lines(const std::vector<NodePtr>& nodes) {
  std::vector<int> out;
  for (const auto& node : nodes)
    out.push_back(node->location->line);
  return out;
}

// One name per body, not per kind of body: an EVALUATE with two WHEN clauses gives "when_clauses"
// twice.
std::vector<std::string> body_names(const Statement& statement) {
  std::vector<std::string> out;
  for (const auto& body : statement.bodies())
    out.emplace_back(body.name);
  return out;
}

// The vector is taken by value, so its pointers can be moved into the paragraph and no extra owner
// of a statement stays behind. The deep test relies on this when it leaves the program as sole
// owner of the tree.
ProgramPtr program_with(std::vector<NodePtr> statements) {
  auto program = std::make_shared<CobolProgram>("FLOW");
  auto division = std::make_shared<CobolDivision>("PROCEDURE", SourceLocation(1, 8));
  auto paragraph = std::make_shared<CobolParagraph>("MAIN-PARA", SourceLocation(2, 8));
  for (auto& statement : statements)
    paragraph->add_statement(std::move(statement));
  division->add_paragraph(paragraph);
  // One division object is set both as the member and as a child; the two must stay the same
  // object.
  program->procedure_division = division;
  program->add_child(division);
  return program;
}

TEST(ConditionTest, TextDictAndReferencedNames) {
  Condition condition("WS-A NOT = SPACES AND (B(I) > 1 OR C)", {"WS-A", "B", "I", "C"});
  EXPECT_EQ(condition.text(), "WS-A NOT = SPACES AND (B(I) > 1 OR C)");
  EXPECT_EQ(condition.to_dict(),
            (nlohmann::ordered_json{{"type", "Condition"},
                                    {"text", "WS-A NOT = SPACES AND (B(I) > 1 OR C)"}}));
  EXPECT_EQ(condition.referenced_data_names(), (std::vector<std::string>{"WS-A", "B", "I", "C"}));
  EXPECT_FALSE(condition.empty());
  EXPECT_TRUE(Condition().empty());

  // A subject is either an expression pointer or a plain string such as TRUE, and subject_text
  // reads both forms.
  const ExpressionPtr subject =
      std::make_shared<Expression>("A + 1", std::vector<std::string>{"A"});
  EXPECT_EQ(subject->to_dict()["type"], "Expression");
  EXPECT_EQ(subject_text(EvaluateSubject(subject)), "A + 1");
  EXPECT_EQ(subject_text(EvaluateSubject(std::string("TRUE"))), "TRUE");
}

// The dumped strings are compared, so key order is checked along with content. In the range case
// value and negated are left alone, and neither a null nor a false appears for them.
TEST(WhenSelectorTest, DictHoldsOnlyTheKeysSet) {
  const WhenSelector range{.type = "Range", .start = "1", .end = "5", .text = "1 THRU 5"};
  EXPECT_EQ(range.to_dict().dump(), R"({"type":"Range","start":"1","end":"5","text":"1 THRU 5"})");
  const WhenSelector negated{.type = "Literal", .value = "'Y'", .text = "NOT 'Y'", .negated = true};
  EXPECT_EQ(negated.to_dict().dump(),
            R"({"type":"Literal","value":"'Y'","text":"NOT 'Y'","negated":true})");
  EXPECT_EQ(WhenSelector{.type = "Any"}.to_dict().dump(), R"({"type":"Any"})");
}

// Bodies are listed in source order and nested statements are children too, so typed
// readers, get_all_statements and find_all_by_type all reach them.
TEST(FlowStatementTest, BodiesInSourceOrderAndReachable) {
  auto if_stmt = std::make_shared<IfStatement>(SourceLocation(10, 12));
  if_stmt->append_to_body(if_stmt->then_statements, leaf(11));
  if_stmt->append_to_body(if_stmt->else_statements, leaf(12));
  EXPECT_EQ(body_names(*if_stmt), (std::vector<std::string>{"then_statements", "else_statements"}));

  auto evaluate = std::make_shared<EvaluateStatement>(SourceLocation(20, 12));
  // The clauses are created before anything is appended, because append_to_body is given a
  // reference to the vector inside a clause.
  evaluate->when_clauses.resize(2);
  evaluate->append_to_body(evaluate->when_clauses[0].statements, leaf(21));
  evaluate->append_to_body(evaluate->when_clauses[1].statements, leaf(22));
  EXPECT_EQ(body_names(*evaluate), (std::vector<std::string>{"when_clauses", "when_clauses"}));
  // default_when is optional and absent until here, which is why the check above sees two bodies
  // and the one below sees three.
  evaluate->default_when.emplace();
  evaluate->append_to_body(evaluate->default_when->statements, if_stmt);
  EXPECT_EQ(body_names(*evaluate),
            (std::vector<std::string>{"when_clauses", "when_clauses", "default_when"}));

  auto search = std::make_shared<SearchStatement>(SourceLocation(30, 12));
  search->when_clauses.resize(1);
  search->append_to_body(search->when_clauses[0].statements, leaf(32));
  EXPECT_EQ(body_names(*search), (std::vector<std::string>{"when_clauses"}));
  // AT END is filled after the WHEN but listed before it, so bodies() does not follow the order of
  // the appends.
  search->at_end_clause.emplace();
  search->append_to_body(*search->at_end_clause, leaf(31));
  EXPECT_EQ(body_names(*search), (std::vector<std::string>{"at_end_clause", "when_clauses"}));
  // The addresses are compared: body() has to hand out the statement's own vector, not a copy of
  // it.
  EXPECT_EQ(search->body("at_end_clause"), &*search->at_end_clause);

  auto perform = std::make_shared<PerformStatement>(SourceLocation(40, 12));
  perform->is_inline = true;
  perform->append_to_body(perform->inline_statements, search);
  EXPECT_EQ(body_names(*perform), (std::vector<std::string>{"inline_statements"}));

  auto program = program_with({evaluate, perform});
  // Parents come before their bodies. The IF at 10 was built first but sits in the default branch
  // of the EVALUATE at 20, so it follows 21 and 22; the SEARCH at 30 follows its PERFORM at 40 in
  // the same way.
  EXPECT_EQ(lines(program->get_all_statements()),
            (std::vector<int>{20, 21, 22, 10, 11, 12, 40, 30, 31, 32}));
  EXPECT_EQ(program->find_all_by_type("ContinueStatement").size(), 6u);
  EXPECT_EQ(program->find_all_by_type("IfStatement").size(), 1u);
}

TEST(FlowStatementTest, LeafStatementsHaveNoBodiesAndKeepTheirMembers) {
  GoStatement go(SourceLocation(5, 12));
  go.target_paragraphs = {"P1", "P2"};
  go.depending_on_variable = "WS-IDX";
  go.statement_type = "GO TO";
  go.operands = std::vector<std::string>{"P1", "P2", "WS-IDX"};
  go.data_references = {"WS-IDX"};
  // The single target and the target list are separate members: filling the list leaves the single
  // one empty.
  EXPECT_FALSE(go.target_paragraph.has_value());
  EXPECT_TRUE(go.bodies().empty());
  EXPECT_EQ(go.class_name(), "GoStatement");

  AlterStatement alter;
  alter.alterations.push_back({"P1", "P2"});
  EXPECT_EQ(alter.alterations.front(), (Alteration{"P1", "P2"}));

  // Default-constructed nodes show that the class name comes from the type itself, while
  // statement_type stays unset until someone assigns it.
  const std::vector<std::pair<std::shared_ptr<Statement>, std::string>> classes = {
      {std::make_shared<ExitStatement>(), "ExitStatement"},
      {std::make_shared<StopStatement>(), "StopStatement"},
      {std::make_shared<GobackStatement>(), "GobackStatement"},
      {std::make_shared<ContinueStatement>(), "ContinueStatement"},
      {std::make_shared<NextSentenceStatement>(), "NextSentenceStatement"},
      {std::make_shared<EntryStatement>(), "EntryStatement"},
      {std::make_shared<CancelStatement>(), "CancelStatement"},
      {std::make_shared<UseStatement>(), "UseStatement"},
      {std::make_shared<AlterStatement>(), "AlterStatement"},
  };
  for (const auto& [statement, name] : classes) {
    EXPECT_EQ(statement->class_name(), name);
    EXPECT_TRUE(statement->bodies().empty()) << name;
    EXPECT_FALSE(statement->statement_type.has_value()) << name;
  }
}

// IF in the THEN branch, an inline PERFORM, EVALUATE WHEN bodies: 100,000 levels built,
// walked and destroyed on a 256 KiB stack.
void* deep_flow_tree(void* result) {
  constexpr int kDepth = 100000;
  std::size_t found = 0;
  {
    // The tree lives in an inner block so that it is freed on this small stack before the count is
    // handed back.
    auto top = std::make_shared<IfStatement>(SourceLocation(1, 12));
    std::shared_ptr<Statement> current = top;
    for (int i = 0; i < kDepth; ++i) {
      std::shared_ptr<Statement> next;
      switch (i % 3) {
        case 0:
          next = std::make_shared<PerformStatement>(SourceLocation(i + 2, 12));
          break;
        case 1:
          next = std::make_shared<EvaluateStatement>(SourceLocation(i + 2, 12));
          break;
        default:
          next = std::make_shared<IfStatement>(SourceLocation(i + 2, 12));
          break;
      }
      // The parent is held as a plain Statement, so its kind is looked up again to find the body
      // that takes the next level.
      if (auto as_if = std::dynamic_pointer_cast<IfStatement>(current)) {
        as_if->append_to_body(as_if->then_statements, next);
      } else if (auto as_perform = std::dynamic_pointer_cast<PerformStatement>(current)) {
        as_perform->append_to_body(as_perform->inline_statements, next);
      } else if (auto as_evaluate = std::dynamic_pointer_cast<EvaluateStatement>(current)) {
        // A new EVALUATE has no clause yet, and when_clauses[0] exists only after this resize.
        as_evaluate->when_clauses.resize(1);
        as_evaluate->append_to_body(as_evaluate->when_clauses[0].statements, next);
      }
      current = next;
    }
    // With current and top both released, the program is the last owner, so its destruction at the
    // end of the block brings down the whole chain.
    current.reset();
    auto program = program_with({top});
    top.reset();
    // Both walks are added into one number: 100,001 statements plus 33,334 IFs gives 133,335.
    found = program->get_all_statements().size();
    found += program->find_all_by_type("IfStatement").size();
  }
  *static_cast<std::size_t*>(result) = found;
  return nullptr;
}

// A separate thread is used because its stack size can be chosen. 262,144 bytes over 100,001
// levels is under 3 bytes a level, so building, walking or freeing the tree with one call frame
// per level could not fit.
TEST(FlowStatementTest, DeepTreeOnSmallStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  std::size_t found = 0;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, deep_flow_tree, &found), 0);
  // The thread writes into found, a local of this test, so the join has to come before the value
  // is read and before this frame ends.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  // 100,001 statements; the IFs are the top one and every third one after it.
  EXPECT_EQ(found, 100001u + 1u + 33333u);
}

}  // namespace
}  // namespace ostrevan::models
