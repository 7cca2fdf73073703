#pragma once

// A table keyed by text that keeps its entries in one list in insertion order, indexed by hash:
// looking a name up reads an eight-byte slot and, on a hash match, one entry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/name_index.hpp"

namespace ostrevan::analysis::name_keys {

// A mapping from text to V in insertion order; assigning to a present key keeps
// its place.
template <class V>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // The value of `key`, added with V() at the end when missing. The reference
  // is valid until the next key is added.
  V& operator[](std::string_view key) {
    if (V* found = find(key)) return *found;
    entries_.emplace_back(std::string(key), V());
    index_.insert(entries_.back().first, entries_.size() - 1, key_at());
    return entries_.back().second;
  }
  void insert_or_assign(std::string_view key, V value) { (*this)[key] = std::move(value); }
  const V* find(std::string_view key) const {
    const std::optional<std::size_t> position = index_.find(key, key_at());
    return position ? &entries_[*position].second : nullptr;
  }
  V* find(std::string_view key) {
    return const_cast<V*>(static_cast<const OrderedMap&>(*this).find(key));
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Room for `count` keys in all, so that adding them moves and rehashes nothing.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  auto key_at() const {
    return [this](std::size_t position) -> std::string_view { return entries_[position].first; };
  }

  std::vector<value_type> entries_;
  // Positions in entries_ by key.
  program_flow::NameIndex index_;
};

}  // namespace ostrevan::analysis::name_keys
