/*
 * Builds syntax trees by hand and checks how they are stored, walked, searched and destroyed. Two
 * small statement classes supply the nested bodies and the tagged leaves, so the expected order
 * can be written as a list of strings. The last tests run on threads of their own: one has a stack
 * too small for recursion over a deep chain, the other lets a tree live until thread exit. They
 * use pthreads because std::thread offers no way to set the stack size. Results come back through
 * the pointer passed to the thread and are read after the join.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {
namespace {

// A statement with two nested bodies, standing in for IF-like nodes in these tests.
class TwoBodyStatement : public Statement {
 public:
  using Statement::Statement;
  std::string_view class_name() const override { return "TwoBodyStatement"; }
  // Hands out pointers to this statement's own lists, valid while the statement lives and
  // else_statements stays engaged. An engaged but empty else is still listed; a disengaged one is
  // left out.
  std::vector<Body> bodies() const override {
    std::vector<Body> out{{"then_statements", &then_statements}};
    if (else_statements) out.push_back({"else_statements", &*else_statements});
    return out;
  }
  StatementList then_statements;
  // Has to be engaged with emplace() before anything is appended, as dereferencing an empty
  // optional is undefined.
  std::optional<StatementList> else_statements;
};

class LeafStatement : public Statement {
 public:
  LeafStatement(std::string tag, int line)
      : Statement(SourceLocation(line, 12)), tag(std::move(tag)) {}
  std::string_view class_name() const override { return "LeafStatement"; }
  std::string tag;
};

// Turns a walk into strings: a leaf gives its tag, another node its class name. The nodes must not
// be null, since the fallback branch dereferences whatever the cast rejects.
std::vector<std::string> tags(const std::vector<NodePtr>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) {
    if (auto leaf = std::dynamic_pointer_cast<LeafStatement>(node)) {
      out.push_back(leaf->tag);
    } else {
      out.push_back(std::string(node->class_name()));
    }
  }
  return out;
}

TEST(SourceLocationTest, ToDictAndEquality) {
  // The inner parentheses keep the commas of the braced list from splitting the macro's arguments.
  // Objects of ordered_json compare in key order, so line must come before column.
  EXPECT_EQ(SourceLocation(3, 8).to_dict(), (nlohmann::ordered_json{{"line", 3}, {"column", 8}}));
  EXPECT_EQ(SourceLocation(), SourceLocation(0, 0));
  EXPECT_NE(SourceLocation(1, 2), SourceLocation(2, 1));
}

TEST(ProgramTest, AllStatementsInSourceOrderWithNestedBodiesOnce) {
  auto program = std::make_shared<CobolProgram>("PROG1");
  auto division = std::make_shared<CobolDivision>("PROCEDURE", SourceLocation(10, 8));
  // The paragraph with the empty name holds statements that stand before the first section.
  auto implicit = std::make_shared<CobolParagraph>("", SourceLocation(11, 12));
  implicit->add_statement(std::make_shared<LeafStatement>("A", 11));
  division->add_paragraph(implicit);

  auto section = std::make_shared<CobolSection>("MAIN", SourceLocation(12, 8));
  auto paragraph = std::make_shared<CobolParagraph>("P1", SourceLocation(13, 8));
  auto branch = std::make_shared<TwoBodyStatement>(SourceLocation(14, 12));
  branch->append_to_body(branch->then_statements, std::make_shared<LeafStatement>("B", 15));
  branch->else_statements.emplace();
  branch->append_to_body(*branch->else_statements, std::make_shared<LeafStatement>("C", 16));
  paragraph->add_statement(branch);
  paragraph->add_statement(std::make_shared<LeafStatement>("D", 17));
  section->add_paragraph(paragraph);
  division->add_section(section);
  // The division is linked twice, as procedure_division and as a child, and the walks below must
  // still give each statement once.
  program->procedure_division = division;
  program->add_child(division);

  // A statement comes before its bodies and the then body before the else body, so D follows both
  // B and C although it is a direct sibling of the branch.
  EXPECT_EQ(tags(program->get_all_statements()),
            (std::vector<std::string>{"A", "TwoBodyStatement", "B", "C", "D"}));
  // Nested statements are children too, so generic walks find them (once each).
  EXPECT_EQ(tags(program->find_all_by_type("LeafStatement")),
            (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(branch->body("else_statements"), &*branch->else_statements);
  EXPECT_EQ(branch->body("at_end_clause"), nullptr);
  EXPECT_EQ(division->sections().size(), 1u);
  // The unnamed paragraph and the section are both children, while sections() above counts just
  // the section.
  EXPECT_EQ(division->children.size(), 2u);
}

TEST(ProgramTest, NullNodesAreNeverStored) {
  CobolParagraph paragraph("P", SourceLocation(1, 8));
  paragraph.add_statement(nullptr);
  paragraph.add_child(nullptr);
  EXPECT_TRUE(paragraph.statements.empty());
  EXPECT_TRUE(paragraph.children.empty());
}

TEST(DataItemTest, FindAllByTypeReachesNestedItems) {
  auto root = std::make_shared<CobolDataItem>("WS-REC", 1);
  auto group = std::make_shared<CobolDataItem>("WS-GROUP", 5);
  group->add_child(std::make_shared<CobolDataItem>("WS-FIELD", 10));
  root->add_child(group);
  ASTNode division;
  division.add_child(root);
  std::vector<std::string> names;
  for (const auto& node : division.find_all_by_type("CobolDataItem")) {
    // The cast needs no check because the search returned only nodes of that class name.
    names.push_back(*std::static_pointer_cast<CobolDataItem>(node)->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"WS-REC", "WS-GROUP", "WS-FIELD"}));
  EXPECT_EQ(root->usage, "DISPLAY");
}

// Builds, walks and destroys a chain nested 100,000 deep (children and statement bodies
// alternating) on a thread whose stack is only 256 KiB; with `in_arena`, in a node arena.
struct DeepRun {
  bool in_arena = false;
  std::size_t found = 0;
};

// Makes one top statement and 100,000 nested below it. Spread over 256 KiB, that leaves under 3
// bytes of stack per level, so building, walking or destroying the chain by recursion would
// overflow.
void* deep_chain(void* run_pointer) {
  constexpr int kDepth = 100000;
  auto& run = *static_cast<DeepRun*>(run_pointer);
  std::optional<NodeArenaScope> arena;
  // The scope must be open before the first make_node call, or the nodes would not come from the
  // arena.
  if (run.in_arena) arena.emplace();
  {
    auto program = make_node<CobolProgram>("DEEP");
    auto division = make_node<CobolDivision>("PROCEDURE", SourceLocation(1, 8));
    auto paragraph = make_node<CobolParagraph>("P", SourceLocation(2, 8));
    auto top = make_node<TwoBodyStatement>(SourceLocation(3, 12));
    paragraph->add_statement(top);
    auto current = top;
    for (int i = 0; i < kDepth; ++i) {
      auto next = make_node<TwoBodyStatement>(SourceLocation(4 + i, 12));
      current->append_to_body(current->then_statements, next);
      current = next;
    }
    division->add_paragraph(paragraph);
    program->procedure_division = division;
    program->add_child(division);
    arena.reset();  // the nodes keep their arena
    // Both walks count the same 100,001 statements, hence the 2u * 100001u expected by the caller.
    // The tree is destroyed at the end of this block, still on the small stack.
    run.found = program->get_all_statements().size();
    run.found += program->find_all_by_type("TwoBodyStatement").size();
  }
  return nullptr;
}

TEST(ProgramTest, DeepTreeOnSmallStack) {
  for (const bool in_arena : {false, true}) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    DeepRun run{in_arena};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, deep_chain, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.found, 2u * 100001u) << "in arena: " << in_arena;
  }
}

// A tree held by a thread_local made before the thread's first release is destroyed after the
// thread's release queue, at thread exit.
struct HeldTree {
  NodePtr root;
  ~HeldTree() { root.reset(); }
};

void* hold_tree_past_the_queue(void* depth_out) {
  // Destructors of thread_local objects run in reverse order of construction, so this one must be
  // constructed before the release below for the held tree to go last.
  thread_local HeldTree held;
  auto root = std::make_shared<TwoBodyStatement>();
  TwoBodyStatement* current = root.get();
  for (int depth = 0; depth < 1000; ++depth) {
    auto child = std::make_shared<TwoBodyStatement>();
    TwoBodyStatement* next = child.get();
    // next was taken beforehand because the move leaves child empty. The list is then the sole
    // owner of the child.
    current->then_statements.push_back(std::move(child));
    current = next;
  }
  // The local root goes away on return, which leaves held as the last owner, so the 1,001
  // statements are freed at thread exit.
  held.root = root;
  {
    auto released = std::make_shared<TwoBodyStatement>();
    released->then_statements.push_back(std::make_shared<LeafStatement>("gone", 1));
  }
  *static_cast<int*>(depth_out) = 1000;
  return nullptr;
}

TEST(ProgramTest, TreeReleasedAfterTheThreadsQueueIsGone) {
  int depth = 0;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, hold_tree_past_the_queue, &depth), 0);
  // The join returns after the thread's thread_local destructors have run, so a crash while
  // freeing the held tree happens within this test. The depth shows merely that the thread
  // function reached its end.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_EQ(depth, 1000);
}

}  // namespace
}  // namespace ostrevan::models
