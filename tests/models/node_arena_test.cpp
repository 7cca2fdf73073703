/*
 * Checks where nodes are placed in memory and how long that memory lives. An open NodeArenaScope
 * makes its arena the current one for make_node, and closing it restores the one before. Nodes
 * keep their arena alive, so the tests go on using them after the scope, or a whole parse, has
 * ended. Chunk sizes are tested on a bare arena, without a scope.
 */
#include "ostrevan/models/node_arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::models {
namespace {

// Distances are taken between integers, as subtracting pointers to separate objects is undefined.
std::uintptr_t address_of(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

TEST(NodeArenaTest, NodesOfAScopeLieTogetherInCreationOrderAndOutliveTheScope) {
  EXPECT_EQ(current_node_arena(), nullptr);
  std::vector<std::shared_ptr<Statement>> nodes;
  std::size_t used = 0;
  {
    const NodeArenaScope scope;
    EXPECT_EQ(current_node_arena(), &scope.arena());
    for (int i = 0; i < 100; ++i)
      nodes.push_back(make_node<Statement>(SourceLocation(i + 1, 8)));
    used = scope.arena().used_bytes();
    EXPECT_GE(used, 100 * sizeof(Statement));
    EXPECT_LE(scope.arena().reserved_bytes(), std::size_t{64} << 10);
  }
  EXPECT_EQ(current_node_arena(), nullptr);
  // The 100 nodes are alike, so the bytes used divide evenly, and the quotient covers everything
  // allocated per node, not just sizeof(Statement).
  const std::size_t stride = used / nodes.size();
  for (std::size_t i = 1; i < nodes.size(); ++i)
    EXPECT_EQ(address_of(nodes[i].get()) - address_of(nodes[i - 1].get()), stride) << i;
  // Written and read after the scope closed: the nodes hold their arena (the address sanitizer
  // and the leak checker watch both this and the release).
  for (std::size_t i = 0; i < nodes.size(); ++i)
    nodes[i]->statement_type = "NODE-" + std::to_string(i) + "-WITH-A-LONG-TEXT";
  EXPECT_EQ(*nodes[99]->statement_type, "NODE-99-WITH-A-LONG-TEXT");
  nodes.erase(nodes.begin() + 10, nodes.begin() + 90);
  // The 20 nodes left are released on another thread, so the arena's last holder goes away there
  // and not where it was created.
  std::thread([kept = std::move(nodes)]() mutable { kept.clear(); }).join();
}

TEST(NodeArenaTest, OutsideAScopeNodesAreMadeAsUsualAndScopesNest) {
  const auto plain = make_node<CobolDataItem>("WS-A", 5);
  EXPECT_EQ(plain->name, "WS-A");
  const NodeArenaScope outer;
  {
    const NodeArenaScope inner;
    EXPECT_EQ(current_node_arena(), &inner.arena());
    make_node<Statement>();
    // The unnamed node is already destroyed here, yet its bytes still count as used.
    EXPECT_GT(inner.arena().used_bytes(), 0u);
  }
  EXPECT_EQ(current_node_arena(), &outer.arena());
  EXPECT_EQ(outer.arena().used_bytes(), 0u);
}

TEST(NodeArenaTest, ChunksGrowAndALargeBlockLeavesTheCurrentChunkInUse) {
  NodeArena* arena = NodeArena::create();
  const auto* first = static_cast<char*>(arena->allocate(24, 8));
  const auto* large = static_cast<char*>(arena->allocate(std::size_t{1} << 20, 16));
  const auto* second = static_cast<char*>(arena->allocate(40, 16));
  // The first block ends at offset 24, and the next multiple of 16 is 32. The 1 MiB block has a
  // chunk of its own and does not move this position.
  EXPECT_EQ(address_of(second), address_of(first) + 32);  // aligned to 16 after the first
  EXPECT_EQ(address_of(large) % 16, 0u);
  EXPECT_EQ(arena->reserved_bytes(), (std::size_t{64} << 10) + (std::size_t{1} << 20));
  // Filling chunks takes doubling sizes up to 2 MiB, then chunks of 2 MiB aligned to it.
  for (int i = 0; i < 200'000; ++i)
    arena->allocate(64, 8);
  // The loop takes 200,000 * 64 = 12,800,000 bytes, enough to go through many chunks; the unused
  // rest must stay below one chunk of 2 MiB.
  EXPECT_GE(arena->reserved_bytes(), arena->used_bytes());
  EXPECT_LT(arena->reserved_bytes() - arena->used_bytes(), std::size_t{2} << 20);
  // An arena from create() has no scope to let go of it, so the test does. The blocks above must
  // not be touched afterwards.
  arena->release();
}

TEST(NodeArenaTest, AParsedTreeOutlivesTheParseAndItsScope) {
  std::shared_ptr<CobolProgram> program;
  {
    ParseResult result = parse_cobol(
        "       IDENTIFICATION DIVISION.\n"
        "       PROGRAM-ID. P.\n"
        "       DATA DIVISION.\n"
        "       WORKING-STORAGE SECTION.\n"
        "       01  WS-A PIC X.\n"
        "       PROCEDURE DIVISION.\n"
        "       P1.\n"
        "           MOVE 'A' TO WS-A.\n"
        "           GOBACK.\n",
        "p.cbl");
    EXPECT_EQ(current_node_arena(), nullptr);
    // Only the program is kept; the rest of the result is destroyed with the block.
    program = result.program;
  }
  ASSERT_TRUE(program->procedure_division);
  const auto statements = program->get_all_statements();
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0]->class_name(), "MoveStatement");
}

}  // namespace
}  // namespace ostrevan::models
