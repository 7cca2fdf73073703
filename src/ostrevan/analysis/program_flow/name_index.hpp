#pragma once

// An index of the names held in a list that only grows: each name maps to the first position at
// which it was indexed. The index keeps positions and hashes only, eight bytes a slot in one flat
// table; the names stay in the list, which the caller reads back through `name_at(position)`.
// Positions go up to 2^32 - 2.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrevan::analysis::program_flow {

class NameIndex {
 public:
  std::size_t size() const { return size_; }

  void reserve(std::size_t count) {
    if (too_full(count)) rehash(capacity_for(count));
  }

  // The position indexed under `name`, or nothing.
  template <class NameAt>
  std::optional<std::size_t> find(std::string_view name, const NameAt& name_at) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t hash = hash_of(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == kEmpty) return std::nullopt;
      if (slot.hash == hash && name_at(slot.position) == name) return slot.position;
    }
  }

  // Indexes `position` under `name` unless the name is indexed already. Returns the position
  // indexed under the name and whether it was added now.
  template <class NameAt>
  std::pair<std::size_t, bool> insert(std::string_view name, std::size_t position,
                                      const NameAt& name_at) {
    if (position >= kEmpty) throw std::length_error("name index full");
    if (too_full(size_ + 1)) rehash(capacity_for(size_ + 1));
    const std::uint32_t hash = hash_of(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.position == kEmpty) {
        slot = {hash, static_cast<std::uint32_t>(position)};
        ++size_;
        return {position, true};
      }
      if (slot.hash == hash && name_at(slot.position) == name) return {slot.position, false};
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t position = kEmpty;
  };

  static std::uint32_t hash_of(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
  }

  // At most three slots in four are used.
  bool too_full(std::size_t count) const { return count * 4 > slots_.size() * 3; }

  static std::size_t capacity_for(std::size_t count) {
    std::size_t capacity = 16;
    while (count * 4 > capacity * 3)
      capacity *= 2;
    return capacity;
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].position != kEmpty)
        i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace ostrevan::analysis::program_flow
