#pragma once

// Statement lists read with their nodes fetched ahead: the nodes of a large tree lie all over the
// heap, so asking for the next ones while the current one is read keeps the walk from waiting on
// memory node by node.

#include <cstddef>
#include <vector>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::analysis::node_walk {

// Asks the processor to load the start of `node`, where its class and its children are.
inline void fetch_ahead(const void* node) {
  __builtin_prefetch(node);
}

// Calls `visit(node)` with each of `nodes` in order, fetching a few nodes ahead.
template <class Node, class Visit>
void for_each_fetched(const std::vector<Node*>& nodes, Visit&& visit) {
  constexpr std::size_t kAhead = 8;
  const std::size_t count = nodes.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i)
    fetch_ahead(nodes[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) fetch_ahead(nodes[i + kAhead]);
    visit(*nodes[i]);
  }
}

}  // namespace ostrevan::analysis::node_walk
