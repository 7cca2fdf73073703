// Class tests answer as dynamic_cast does, for any number of dynamic types and threads.
#include "ostrevan/models/node_class.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::models {
namespace {

struct TracedIf : IfStatement {};
struct TracedPerform final : PerformStatement {};

// A family of distinct dynamic types, more than a class table holds; odd ones are GO TO
// statements, even ones plain statements.
template <std::size_t N>
struct Probe : std::conditional_t<N % 2 == 1, GoStatement, ContinueStatement> {};

template <std::size_t... N>
std::vector<std::shared_ptr<ASTNode>> make_probes(std::index_sequence<N...>) {
  return {std::make_shared<Probe<N>>()...};
}

std::vector<std::shared_ptr<ASTNode>> probes() {
  return make_probes(std::make_index_sequence<300>());
}

std::size_t expected_index(const ASTNode& node) {
  if (dynamic_cast<const IfStatement*>(&node)) return 0;
  if (dynamic_cast<const PerformStatement*>(&node)) return 1;
  if (dynamic_cast<const GoStatement*>(&node)) return 2;
  if (dynamic_cast<const Statement*>(&node)) return 3;
  return 4;
}

std::size_t index_of(const ASTNode& node) {
  return class_index<IfStatement, PerformStatement, GoStatement, Statement>(node);
}

TEST(NodeClass, FirstMatchingClassSubclassesIncluded) {
  const std::vector<std::pair<std::shared_ptr<ASTNode>, std::size_t>> cases = {
      {std::make_shared<IfStatement>(), 0},
      {std::make_shared<TracedIf>(), 0},
      {std::make_shared<PerformStatement>(), 1},
      {std::make_shared<TracedPerform>(), 1},
      {std::make_shared<GoStatement>(), 2},
      {std::make_shared<ContinueStatement>(), 3},
      {std::make_shared<CallStatement>(), 3},
      {std::make_shared<CobolParagraph>("P", SourceLocation(1, 8)), 4},
  };
  // The second round is answered from the table the first one filled.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [node, expected] : cases) {
      SCOPED_TRACE(std::string(node->class_name()) + " round " + std::to_string(round));
      EXPECT_EQ(index_of(*node), expected);
      EXPECT_EQ(node_cast<Statement>(node.get()) != nullptr, expected < 4);
      EXPECT_EQ(node_cast<IfStatement>(node.get()), dynamic_cast<const IfStatement*>(node.get()));
    }
  }
  EXPECT_EQ(node_cast<Statement>(static_cast<const ASTNode*>(nullptr)), nullptr);
}

TEST(NodeClass, MoreTypesThanTheTableHolds) {
  const auto nodes = probes();
  for (int round = 0; round < 2; ++round) {
    for (const auto& node : nodes) {
      ASSERT_EQ(index_of(*node), expected_index(*node));
      ASSERT_EQ(node_cast<GoStatement>(node.get()), dynamic_cast<const GoStatement*>(node.get()));
    }
  }
}

TEST(NodeClass, ThreadsAskingAtOnceGetTheSameAnswers) {
  // A question no other test asks, so that the threads meet the table empty.
  const auto ask = [](const ASTNode& node) {
    return class_index<GoStatement, IfStatement, PerformStatement, Statement>(node);
  };
  const auto nodes = probes();
  std::vector<std::size_t> expected;
  for (const auto& node : nodes)
    expected.push_back(dynamic_cast<const GoStatement*>(node.get()) ? 0 : 3);
  constexpr std::size_t kThreads = 8;
  std::array<std::size_t, kThreads> wrong{};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts elsewhere in the list, so that first questions about a type meet.
      for (std::size_t round = 0; round < 20; ++round) {
        for (std::size_t k = 0; k < nodes.size(); ++k) {
          const std::size_t i = (k + t * 37) % nodes.size();
          if (ask(*nodes[i]) != expected[i]) ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < kThreads; ++t)
    EXPECT_EQ(wrong[t], 0u) << "thread " << t;
}

}  // namespace
}  // namespace ostrevan::models
