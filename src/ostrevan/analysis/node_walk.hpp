#pragma once

// Statement lists read with their nodes fetched ahead: the nodes of a large tree lie all over the
// heap, so asking for the next ones while the current one is read keeps the walk from waiting on
// memory node by node.

#include <cstddef>
#include <vector>

#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/statements_data.hpp"

namespace ostrevan::analysis::node_walk {

// Asks the processor to load the start of `node`, where its class and its children are.
inline void fetch_ahead(const void* node) {
  __builtin_prefetch(node);
}

// Calls `visit(node)` with each of `nodes` in order. `fetch(node)` is called some nodes ahead of
// the visit and asks for the memory of the members that the visit reads (fetch_ahead on their
// addresses: computing them loads nothing); `fetch_through(node)`, called half as far ahead, may
// read those members to ask for the memory they point to.
template <class Node, class Fetch, class FetchThrough, class Visit>
void for_each_fetched(const std::vector<Node*>& nodes, Fetch&& fetch, FetchThrough&& fetch_through,
                      Visit&& visit) {
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kThrough = kAhead / 2;
  const std::size_t count = nodes.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i)
    fetch(*nodes[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) fetch(*nodes[i + kAhead]);
    if (i + kThrough < count) fetch_through(*nodes[i + kThrough]);
    visit(*nodes[i]);
  }
}

template <class Node, class Fetch, class Visit>
void for_each_fetched(const std::vector<Node*>& nodes, Fetch&& fetch, Visit&& visit) {
  for_each_fetched(
      nodes, fetch, [](const Node&) {}, visit);
}

// Calls `visit(node)` with each of `nodes` in order, fetching the start of the node a few nodes
// ahead.
template <class Node, class Visit>
void for_each_fetched(const std::vector<Node*>& nodes, Visit&& visit) {
  for_each_fetched(
      nodes, [](const Node& node) { fetch_ahead(&node); }, visit);
}

// Calls `on_item` with each data item, then `on_move` with each MOVE, in list order, with the
// members they read fetched ahead: a data item's name and VALUE clause, a MOVE's sender and its
// targets.
template <class OnItem, class OnMove>
void for_each_item_then_move(const std::vector<const models::CobolDataItem*>& items,
                             const std::vector<const models::MoveStatement*>& moves,
                             OnItem&& on_item, OnMove&& on_move) {
  for_each_fetched(
      items,
      [](const models::CobolDataItem& item) {
        fetch_ahead(&item.name);
        fetch_ahead(&item.value_clause);
      },
      on_item);
  for_each_fetched(
      moves,
      [](const models::MoveStatement& move) {
        fetch_ahead(&move.source);
        fetch_ahead(&move.targets);
      },
      [](const models::MoveStatement& move) { fetch_ahead(move.targets.data()); }, on_move);
}

}  // namespace ostrevan::analysis::node_walk
