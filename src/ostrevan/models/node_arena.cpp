/*
 * Implements a bump allocator whose chunks are freed together when the last reference goes. A
 * scope installs its arena as the thread's current one, and allocations then advance a cursor
 * through chunks that stay poisoned except where handed out.
 */
#include "ostrevan/models/node_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OSTREVAN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define OSTREVAN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define OSTREVAN_POISON(address, size) ((void)(address), (void)(size))
#define OSTREVAN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace ostrevan::models {

namespace {

thread_local NodeArena* current_arena = nullptr;

// Chunks this large are aligned to it and backed by huge pages where the system allows.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

NodeArena* NodeArena::create() {
  return new NodeArena();
}

NodeArena::~NodeArena() {
  for (const Chunk& chunk : chunks_) {
    // Unpoisoned first, since the heap may reuse these addresses; the delete must get the
    // alignment used at allocation.
    OSTREVAN_UNPOISON(chunk.data, chunk.size);
    ::operator delete(chunk.data, std::align_val_t(chunk.alignment));
  }
}

char* NodeArena::add_chunk(std::size_t size) {
  const std::size_t alignment = size >= kHugePage ? kHugePage : alignof(std::max_align_t);
  auto* data = static_cast<char*>(::operator new(size, std::align_val_t(alignment)));
  // Only whole huge pages are advised: a 5 MiB chunk gives 4 MiB. The result is ignored because
  // the chunk works with ordinary pages too.
  if (alignment == kHugePage) ::madvise(data, size - size % kHugePage, MADV_HUGEPAGE);
  OSTREVAN_POISON(data, size);
  chunks_.push_back({data, size, alignment});
  reserved_ += size;
  return data;
}

void* NodeArena::allocate(std::size_t bytes, std::size_t alignment) {
  auto address = reinterpret_cast<std::uintptr_t>(cursor_);
  // Rounds up to a power-of-two alignment: an address ending in 0x28 with alignment 16 becomes
  // 0x30.
  address = (address + alignment - 1) & ~(alignment - 1);
  if (cursor_ == nullptr || address + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
    used_ += bytes;
    // Something larger than a quarter of the next chunk gets a chunk of its own, and the
    // current one stays in use.
    if (bytes > next_chunk_ / 4) {
      char* own = add_chunk(bytes);
      OSTREVAN_UNPOISON(own, bytes);
      return own;
    }
    cursor_ = add_chunk(next_chunk_);
    end_ = cursor_ + next_chunk_;
    next_chunk_ = std::min(kHugePage, next_chunk_ * 2);
    // A fresh chunk is already aligned to max_align_t, so its start needs no rounding.
    char* start = cursor_;
    cursor_ += bytes;
    OSTREVAN_UNPOISON(start, bytes);
    return start;
  }
  char* start = cursor_ + (address - reinterpret_cast<std::uintptr_t>(cursor_));
  cursor_ = start + bytes;
  used_ += bytes;
  OSTREVAN_UNPOISON(start, bytes);
  return start;
}

void NodeArena::deallocate(void* pointer, std::size_t bytes) noexcept {
  OSTREVAN_POISON(pointer, bytes);
}

NodeArena* current_node_arena() noexcept {
  return current_arena;
}

NodeArenaScope::NodeArenaScope() : arena_(NodeArena::create()), previous_(current_arena) {
  current_arena = arena_;
}

NodeArenaScope::~NodeArenaScope() {
  current_arena = previous_;
  // Drops only the scope's reference; allocator copies held by living nodes keep the arena. Nested
  // scopes must close in reverse order for previous_ to be right.
  arena_->release();
}

}  // namespace ostrevan::models
