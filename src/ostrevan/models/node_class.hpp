#pragma once

// Class tests for syntax-tree nodes that cost a table lookup instead of a dynamic_cast.
//
// node_cast<T>(node) answers exactly as dynamic_cast<const T*>(node) does (subclasses of T
// included), and class_index<A, B, ...>(node) tells which of several classes a node is first; both
// work the answer out with dynamic_cast only once per dynamic type and thread, and keep it in a
// small table keyed by the address of the type's type_info. A tree walk that
// tests every node against a dozen classes thus no longer pays a type-hierarchy search (and, for
// classes shared across libraries, a string comparison of their names) per node and class.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

namespace detail {

// What is known of some dynamic types: open addressing over a fixed table keyed by the address of
// the type's type_info. Trivially destructible, so it can live in thread-local storage without a
// guard; once it is three quarters full, further types are worked out again at every call.
class TypeAnswers {
 public:
  static constexpr std::uint8_t kUnknown = 0xff;

  std::uint8_t find(const std::type_info* type) const {
    for (std::size_t i = slot_of(type);; i = (i + 1) & kMask) {
      if (slots_[i].type == type) return slots_[i].answer;
      if (slots_[i].type == nullptr) return kUnknown;
    }
  }

  void remember(const std::type_info* type, std::uint8_t answer) {
    if (size_ * 4 >= kSlots * 3) return;
    std::size_t i = slot_of(type);
    while (slots_[i].type != nullptr)
      i = (i + 1) & kMask;
    slots_[i] = {type, answer};
    ++size_;
  }

 private:
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kMask = kSlots - 1;

  struct Slot {
    const std::type_info* type;
    std::uint8_t answer;
  };

  static std::size_t slot_of(const std::type_info* type) {
    const auto key = reinterpret_cast<std::uintptr_t>(type);
    return static_cast<std::size_t>(((key >> 3) * 0x9E3779B97F4A7C15ULL) >> 58) & kMask;
  }

  std::array<Slot, kSlots> slots_{};
  std::size_t size_ = 0;
};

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
  thread_local detail::TypeAnswers answers;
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
