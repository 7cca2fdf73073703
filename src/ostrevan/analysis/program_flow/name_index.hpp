#pragma once

// An index of the names held in a list that only grows: each name maps to the first position at
// which it was indexed. The index keeps positions and hashes only, eight bytes a slot in one flat
// table; the names stay in the list, which the caller reads back through `name_at(position)`.
// Positions go up to 2^32 - 2.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::program_flow {

// True when `text` is ASCII without lower-case letters, so that upper-casing leaves it as it is.
inline bool is_upper_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// `text` upper-cased: the text itself when it is so already, else a copy kept in `buffer`.
inline std::string_view upper_view(const std::string& text, std::string& buffer) {
  if (is_upper_ascii(text)) return text;
  buffer = core::text::upper(text);
  return buffer;
}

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

  // Procedure names are short: eight bytes at a time, then a final mix so that the low bits,
  // which pick the slot, depend on every byte.
  static std::uint32_t hash_of(std::string_view name) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xff51afd7ed558ccdULL;
      h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i)
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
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

// The first position of each name of a list that stays unchanged while the index is used
// (such as the ordered procedures of a flow report).
class NamePositions {
 public:
  explicit NamePositions(const std::vector<std::string>& names) : names_(names) {
    index_.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      index_.insert(names[i], i, name_at());
  }

  std::optional<std::size_t> find(std::string_view name) const {
    return index_.find(name, name_at());
  }

 private:
  struct NameAt {
    const std::vector<std::string>* names;
    const std::string& operator()(std::size_t p) const { return (*names)[p]; }
  };
  NameAt name_at() const { return {&names_}; }

  const std::vector<std::string>& names_;
  NameIndex index_;
};

}  // namespace ostrevan::analysis::program_flow
