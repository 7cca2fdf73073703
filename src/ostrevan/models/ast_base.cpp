#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

namespace detail {
namespace {
struct ReleaseQueue {
  std::vector<NodePtr> pending;
  bool draining = false;
};
thread_local ReleaseQueue queue_of_thread;

// Capacity the queue keeps between releases; a wider tree's queue is given back afterwards.
constexpr std::size_t kKeptQueueCapacity = std::size_t{1} << 16;
}  // namespace

std::vector<NodePtr>& release_queue() noexcept {
  return queue_of_thread.pending;
}

void drain_release_queue() noexcept {
  ReleaseQueue& queue = queue_of_thread;
  if (queue.draining) return;  // an outer call is already draining the queue
  queue.draining = true;
  while (!queue.pending.empty()) {
    NodePtr last = std::move(queue.pending.back());
    queue.pending.pop_back();
    last.reset();  // may queue the node's own lists; they are picked up by this loop
  }
  queue.draining = false;
  if (queue.pending.capacity() > kKeptQueueCapacity) queue.pending.shrink_to_fit();
}
}  // namespace detail

std::vector<NodePtr> ASTNode::descendants() const {
  std::vector<NodePtr> out;
  std::vector<const NodePtr*> stack;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    stack.push_back(&*it);
  while (!stack.empty()) {
    const NodePtr& node = *stack.back();
    stack.pop_back();
    if (!node) continue;
    out.push_back(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back(&*it);
    }
  }
  return out;
}

std::vector<NodePtr> ASTNode::find_all_by_type(std::string_view class_name) const {
  std::vector<NodePtr> out;
  for (auto& node : descendants()) {
    if (node->class_name() == class_name) out.push_back(std::move(node));
  }
  return out;
}

}  // namespace ostrevan::models
