#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

namespace detail {
namespace {
// Set once the thread's queue is destroyed: a tree released later in the thread's exit (a
// thread_local or static object destroyed after the queue) goes through a queue of its own.
// Both are trivially destructible, so they stay readable to the very end.
thread_local bool queue_destroyed = false;
thread_local std::vector<NodePtr>* late_queue = nullptr;
thread_local bool late_draining = false;

struct ReleaseQueue {
  std::vector<NodePtr> pending;
  bool draining = false;
  ReleaseQueue() = default;
  ReleaseQueue(const ReleaseQueue&) = delete;
  ReleaseQueue& operator=(const ReleaseQueue&) = delete;
  ~ReleaseQueue() { queue_destroyed = true; }
};
thread_local ReleaseQueue queue_of_thread;

// Capacity the queue keeps between releases; a wider tree's queue is given back afterwards.
constexpr std::size_t kKeptQueueCapacity = std::size_t{1} << 16;

void drain_late_queue() noexcept {
  if (late_draining) return;
  late_draining = true;
  while (!late_queue->empty()) {
    NodePtr last = std::move(late_queue->back());
    late_queue->pop_back();
    last.reset();
  }
  late_draining = false;
  delete late_queue;
  late_queue = nullptr;
}
}  // namespace

std::vector<NodePtr>& release_queue() noexcept {
  if (queue_destroyed) {
    if (late_queue == nullptr) late_queue = new std::vector<NodePtr>();
    return *late_queue;
  }
  return queue_of_thread.pending;
}

void drain_release_queue() noexcept {
  if (queue_destroyed) {
    if (late_queue != nullptr) drain_late_queue();
    return;
  }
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
  for_each_descendant(*this, [&out](const NodePtr& node) { out.push_back(node); });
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
