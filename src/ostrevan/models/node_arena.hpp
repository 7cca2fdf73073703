#pragma once

// Memory for the nodes of one parse. While a NodeArenaScope is open on a thread, make_node
// places every node it makes there in creation order (pre-order for a parse), packed on few
// pages, so that later walks over the tree touch fewer cache lines and TLB entries; the large
// chunks are asked to be backed by huge pages. Each node keeps its arena alive: the arena's memory
// goes back when the last of its nodes is released, whoever releases it and whenever. A node
// released earlier leaves its place unused until then.

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ostrevan::models {

class NodeArena {
 public:
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // A new arena holding one reference, which the caller gives back with release().
  static NodeArena* create();

  // `bytes` bytes aligned to `alignment` (at most alignof(std::max_align_t)). Only the thread
  // whose scope holds the arena allocates from it.
  void* allocate(std::size_t bytes, std::size_t alignment);
  // Marks a node's memory as unused (for the address sanitizer); the arena keeps it.
  static void deallocate(void* pointer, std::size_t bytes) noexcept;

  void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Bytes handed out and bytes held in chunks.
  std::size_t used_bytes() const noexcept { return used_; }
  std::size_t reserved_bytes() const noexcept { return reserved_; }

 private:
  struct Chunk {
    char* data;
    std::size_t size;
    std::size_t alignment;
  };

  NodeArena() = default;
  ~NodeArena();
  // A new chunk of `size` bytes, poisoned.
  char* add_chunk(std::size_t size);

  std::atomic<std::size_t> references_{1};
  std::vector<Chunk> chunks_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  // A small parse takes small chunks; they double up to the huge-page size.
  std::size_t next_chunk_ = std::size_t{64} << 10;
  std::size_t used_ = 0;
  std::size_t reserved_ = 0;
};

// The arena nodes made on this thread go to; null outside every scope.
NodeArena* current_node_arena() noexcept;

// Makes a new arena current on this thread for the life of the scope, then puts back the one
// current before.
class NodeArenaScope {
 public:
  NodeArenaScope();
  ~NodeArenaScope();
  NodeArenaScope(const NodeArenaScope&) = delete;
  NodeArenaScope& operator=(const NodeArenaScope&) = delete;

  NodeArena& arena() const noexcept { return *arena_; }

 private:
  NodeArena* arena_;
  NodeArena* previous_;
};

// The allocator that ties a node's memory to its arena; every copy holds a reference.
template <class T>
class NodeAllocator {
 public:
  using value_type = T;

  explicit NodeAllocator(NodeArena& arena) noexcept : arena_(&arena) { arena_->retain(); }
  NodeAllocator(const NodeAllocator& other) noexcept : arena_(other.arena_) { arena_->retain(); }
  template <class U>
  NodeAllocator(const NodeAllocator<U>& other) noexcept : arena_(&other.arena()) {
    arena_->retain();
  }
  NodeAllocator& operator=(const NodeAllocator& other) noexcept {
    other.arena_->retain();
    arena_->release();
    arena_ = other.arena_;
    return *this;
  }
  ~NodeAllocator() { arena_->release(); }

  T* allocate(std::size_t count) {
    return static_cast<T*>(arena_->allocate(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* pointer, std::size_t count) noexcept {
    NodeArena::deallocate(pointer, count * sizeof(T));
  }

  NodeArena& arena() const noexcept { return *arena_; }

  template <class U>
  bool operator==(const NodeAllocator<U>& other) const noexcept {
    return arena_ == &other.arena();
  }

 private:
  NodeArena* arena_;
};

// A node of class T made from `args`: in the current arena when a scope is open, else as
// std::make_shared makes it.
template <class T, class... Args>
std::shared_ptr<T> make_node(Args&&... args) {
  if (NodeArena* arena = current_node_arena())
    return std::allocate_shared<T>(NodeAllocator<T>(*arena), std::forward<Args>(args)...);
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace ostrevan::models
