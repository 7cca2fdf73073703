#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/source_location.hpp"

namespace ostrevan::models {

using core::SourceLocation;

class ASTNode;
class Statement;
using NodePtr = std::shared_ptr<ASTNode>;

namespace detail {
// Releasing a tree nested to any depth never recurses: a node list hands its nodes over to a
// per-thread queue, which the outermost release drains in a loop.
std::vector<NodePtr>& release_queue() noexcept;
// Releases the queued nodes, unless an outer call is already doing so.
void drain_release_queue() noexcept;
}  // namespace detail

// A list of nodes whose destruction is iterative however deeply the nodes nest.
// Every list of nodes in the model (children, statement bodies) is one of these.
template <class T = ASTNode>
class NodeList : public std::vector<std::shared_ptr<T>> {
  using Base = std::vector<std::shared_ptr<T>>;

 public:
  using Base::Base;
  NodeList() = default;
  NodeList(const NodeList&) = default;
  NodeList(NodeList&&) noexcept = default;
  NodeList& operator=(const NodeList&) = default;
  NodeList& operator=(NodeList&&) noexcept = default;
  ~NodeList() {
    if (this->empty()) return;
    std::vector<NodePtr>& queue = detail::release_queue();
    for (auto& node : *this) {
      if (node) queue.push_back(std::move(node));
    }
    Base::clear();
    detail::drain_release_queue();
  }
};

using StatementList = NodeList<ASTNode>;

// Base of every syntax-tree node.
class ASTNode {
 public:
  explicit ASTNode(std::optional<SourceLocation> location = std::nullopt) : location(location) {}
  virtual ~ASTNode() = default;
  ASTNode(const ASTNode&) = delete;
  ASTNode& operator=(const ASTNode&) = delete;

  // The node's class name, as used in "node_type" fields and by find_all_by_type.
  virtual std::string_view class_name() const { return "ASTNode"; }

  // This node as a statement, or null when it is none; cheaper than a dynamic_cast.
  virtual Statement* as_statement() noexcept { return nullptr; }
  virtual const Statement* as_statement() const noexcept { return nullptr; }

  void add_child(NodePtr child) {
    if (child) children.push_back(std::move(child));
  }
  void set_metadata(const std::string& key, nlohmann::ordered_json value) {
    metadata[key] = std::move(value);
  }

  // Every descendant (not this node) whose class_name() is `class_name`, in pre-order.
  std::vector<NodePtr> find_all_by_type(std::string_view class_name) const;

  // Every descendant in pre-order (children in order, each before its own descendants).
  std::vector<NodePtr> descendants() const;

  std::optional<SourceLocation> location;
  NodeList<ASTNode> children;
  // Null, allocating nothing, until the first entry is set; contains() and empty() read both.
  nlohmann::ordered_json metadata;
};

// Calls `visit(const NodePtr&)` with every descendant of `root` (not `root` itself) in
// pre-order, from an explicit stack. Each child's memory is asked for when it is queued, so that on
// a tree larger than the caches the loads overlap. The tree must not change during the walk.
template <class Visit>
void for_each_descendant(const ASTNode& root, Visit&& visit) {
  std::vector<const NodePtr*> stack;
  const auto queue_children = [&stack](const ASTNode& node) {
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
      if (!*it) continue;
      __builtin_prefetch(it->get());
      stack.push_back(&*it);
    }
  };
  queue_children(root);
  while (!stack.empty()) {
    const NodePtr& node = *stack.back();
    stack.pop_back();
    visit(node);
    queue_children(*node);
  }
}

}  // namespace ostrevan::models
