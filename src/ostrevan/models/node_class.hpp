#pragma once

// Class tests for syntax-tree nodes that cost a table lookup instead of a dynamic_cast.
//
// node_cast<T>(node) answers exactly as dynamic_cast<const T*>(node) does (subclasses of T
// included), and class_index<A, B, ...>(node) tells which of several classes a node is first; both
// work the answer out with dynamic_cast once per dynamic type and keep it in a small table keyed
// by the address of the type's type_info, one table per question for the whole process. A tree
// walk that tests every node against a dozen classes thus no longer pays a type-hierarchy search
// (and, for classes shared across libraries, a string comparison of their names) per node and
// class.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

namespace detail {

// What is known of some dynamic types: open addressing over a fixed table keyed by the address of
// the type's type_info, safe for any number of threads at once without a lock. A writer claims a
// free slot for its type, then publishes the answer; a reader that finds the type before its
// answer is out, or finds no slot, works the answer out itself. Slots are never freed, and once
// three in four are taken further types are worked out at every call. Constant-initialized and
// trivially destructible, so a function-local instance needs no guard.
class TypeAnswers {
 public:
  static constexpr std::uint8_t kUnknown = 0xff;

  std::uint8_t find(const std::type_info* type) const {
    std::size_t i = slot_of(type);
    for (std::size_t probes = 0; probes < kSlots; ++probes, i = (i + 1) & kMask) {
      const std::type_info* known = slots_[i].type.load(std::memory_order_acquire);
      if (known == type) return slots_[i].answer.load(std::memory_order_acquire);
      if (known == nullptr) return kUnknown;
    }
    return kUnknown;
  }

  void remember(const std::type_info* type, std::uint8_t answer) {
    if (taken_.load(std::memory_order_relaxed) >= kLimit) return;
    std::size_t i = slot_of(type);
    for (std::size_t probes = 0; probes < kSlots; ++probes, i = (i + 1) & kMask) {
      const std::type_info* known = nullptr;
      if (slots_[i].type.compare_exchange_strong(known, type, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
        taken_.fetch_add(1, std::memory_order_relaxed);
        slots_[i].answer.store(answer, std::memory_order_release);
        return;
      }
      // Another thread holds the slot for this type: it publishes the same answer.
      if (known == type) return;
    }
  }

 private:
  static constexpr std::size_t kSlots = 128;
  static constexpr std::size_t kMask = kSlots - 1;
  static constexpr std::size_t kLimit = kSlots * 3 / 4;

  struct Slot {
    std::atomic<const std::type_info*> type{nullptr};
    std::atomic<std::uint8_t> answer{kUnknown};
  };

  static std::size_t slot_of(const std::type_info* type) {
    const auto key = reinterpret_cast<std::uintptr_t>(type);
    return static_cast<std::size_t>(((key >> 3) * 0x9E3779B97F4A7C15ULL) >> 57) & kMask;
  }

  std::array<Slot, kSlots> slots_{};
  std::atomic<std::size_t> taken_{0};
};

static_assert(std::is_trivially_destructible_v<TypeAnswers>);

template <class First, class... Rest>
std::uint8_t first_class_of(const ASTNode& node) {
  if (dynamic_cast<const First*>(&node) != nullptr) return 0;
  if constexpr (sizeof...(Rest) == 0) {
    return 1;
  } else {
    return static_cast<std::uint8_t>(1 + first_class_of<Rest...>(node));
  }
}

}  // namespace detail

// The position among `Classes` of the first class that `node` is (or derives from), or
// sizeof...(Classes) when it is none of them.
template <class... Classes>
std::size_t class_index(const ASTNode& node) {
  static_assert(sizeof...(Classes) > 0 && sizeof...(Classes) < detail::TypeAnswers::kUnknown);
  static_assert((std::is_base_of_v<ASTNode, Classes> && ...));
  static constinit detail::TypeAnswers answers;
  const std::type_info* type = &typeid(node);
  std::uint8_t answer = answers.find(type);
  if (answer == detail::TypeAnswers::kUnknown) {
    answer = detail::first_class_of<Classes...>(node);
    answers.remember(type, answer);
  }
  return answer;
}

// The node as a T when it is one (or derives from T), else null; null for a null node.
template <class T, class From>
const T* node_cast(const From* node) {
  static_assert(std::is_base_of_v<ASTNode, From>);
  if (node == nullptr) return nullptr;
  const ASTNode& base = *node;
  if (class_index<T>(base) != 0) return nullptr;
  return static_cast<const T*>(&base);
}

template <class T, class From>
T* node_cast(From* node) {
  return const_cast<T*>(node_cast<T>(static_cast<const From*>(node)));
}

}  // namespace ostrevan::models
