/*
 * Keeps an optional value behind a unique_ptr whose null state means empty, so an unset member
 * costs one pointer and a set one an allocation. Copies are deep, while a move hands the pointer
 * over and leaves the source empty. Assignment either writes into the value already held, which
 * keeps its address, or allocates a new one. Conversions to and from std::optional let the two
 * types mix at call sites.
 */
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrevan::core {

// An optional value kept on the heap, with std::optional's interface: one pointer while empty.
// For members that are rarely set in objects made by the hundred thousand (tokens, data items),
// where a std::optional would reserve the value's whole size in every object.
template <class T>
class HeapOptional {
 public:
  using value_type = T;

  HeapOptional() noexcept = default;
  HeapOptional(std::nullopt_t) noexcept {}
  HeapOptional(const HeapOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  // Only the pointer moves, so references to the value stay valid and the source then reports
  // empty; a moved-from std::optional would still hold a value.
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional(const std::optional<T>& other)
      : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  HeapOptional(std::optional<T>&& other)
      : value_(other ? std::make_unique<T>(std::move(*other)) : nullptr) {}
  // The exclusions keep this forwarding constructor from beating the copy constructor for a
  // non-const HeapOptional, and send nullopt and std::optional to their own overloads.
  template <class U = T,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>>>
  HeapOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}

  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) assign_from(other ? &*other : nullptr);
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) noexcept {
    value_.reset();
    return *this;
  }
  HeapOptional& operator=(const std::optional<T>& other) {
    assign_from(other ? &*other : nullptr);
    return *this;
  }
  HeapOptional& operator=(std::optional<T>&& other) {
    if (!other) {
      value_.reset();
    } else {
      // Replaces the allocation even when a value is already held, so references to the old value
      // end here.
      emplace(std::move(*other));
    }
    return *this;
  }
  template <class U = T,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>>>
  HeapOptional& operator=(U&& value) {
    // Assigning into the held value keeps its address and spares an allocation.
    if (value_) {
      *value_ = std::forward<U>(value);
    } else {
      value_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    // The new value is built before the old one is destroyed, so the arguments may refer to the
    // current value and a throwing constructor leaves it in place.
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() noexcept { value_.reset(); }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // Requires a held value; value() is the access that checks and throws.
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  T& value() & {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const& {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <class U>
  T value_or(U&& fallback) const& {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

  std::optional<T> to_optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a; }
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  // Compares with a plain value without building a T or an optional; the last condition drops this
  // overload for types that T cannot be compared with.
  template <class U,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>>,
            class = decltype(std::declval<const T&>() == std::declval<const U&>())>
  friend bool operator==(const HeapOptional& a, const U& value) {
    return a.has_value() && *a == value;
  }

 private:
  // A null source means empty. The pointer form lets both copy assignments share one path,
  // whichever optional type they read from.
  void assign_from(const T* source) {
    if (source == nullptr) {
      value_.reset();
    } else if (value_) {
      *value_ = *source;
    } else {
      value_ = std::make_unique<T>(*source);
    }
  }

  std::unique_ptr<T> value_;
};

}  // namespace ostrevan::core
