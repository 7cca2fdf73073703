// Replacement global operator new and delete that feed the memory tracer
// (ostrevan/core/memtrace.hpp). Linked into an executable as the object library
// ostrevan::memtrace_hooks; a replacement in the executable is the one the whole process uses.
//
// Every block gets a 16-byte header just before the address handed out: the size asked for, the
// tracer generation it was counted under (0: not counted) and the distance back to the start of
// the underlying malloc block. Memory comes from malloc and posix_memalign, so AddressSanitizer
// and other malloc interposers still see every block.
//
// An executable that traces only on some runs defines ostrevan_memtrace_wanted (see
// memtrace.hpp); when it says no, blocks are plain malloc blocks without a header. The choice is
// made once, before the first allocation, and never changes, so every block is freed the way it
// was allocated.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ostrevan/core/memtrace.hpp"

#pragma weak ostrevan_memtrace_wanted

namespace {

namespace memtrace = ostrevan::core::memtrace;

struct alignas(16) Header {
  std::uint64_t size;
  std::uint32_t generation;
  std::uint32_t offset;
};
static_assert(sizeof(Header) == 16);
static_assert(alignof(std::max_align_t) <= sizeof(Header));

enum Layout : int { kUndecided, kWithHeader, kPlain };

constinit std::atomic<int> layout{kUndecided};

// The first allocation settles the layout when nothing has before.
bool with_header() noexcept {
  int now = layout.load(std::memory_order_relaxed);
  if (now == kUndecided) {
    layout.compare_exchange_strong(now, kWithHeader, std::memory_order_relaxed);
    now = layout.load(std::memory_order_relaxed);
  }
  return now != kPlain;
}

#if defined(__GLIBC__)
// glibc runs an executable's pre-initialisers with the command line before any constructor of
// the executable or its libraries, so before the first operator new. An allocation made anyway
// has settled on headers already, and the exchange then changes nothing.
void choose_layout(int argc, char** argv, char**) {
  if (ostrevan_memtrace_wanted == nullptr || ostrevan_memtrace_wanted(argc, argv)) return;
  int undecided = kUndecided;
  layout.compare_exchange_strong(undecided, kPlain, std::memory_order_relaxed);
}
__attribute__((section(".preinit_array"), used)) void (*const layout_chooser)(int, char**,
                                                                               char**) =
    choose_layout;
#endif

[[maybe_unused]] const bool hooks_marked = [] {
  if (with_header()) memtrace::detail::state.hooks_installed.store(true);
  return true;
}();

void* plain_allocate(std::size_t size, std::size_t alignment) noexcept {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size == 0 ? 1 : size);
  void* base = nullptr;
  return ::posix_memalign(&base, alignment, size == 0 ? 1 : size) == 0 ? base : nullptr;
}

// One attempt; null when the memory is not there.
void* try_allocate(std::size_t size, std::size_t alignment) noexcept {
  if (!with_header()) return plain_allocate(size, alignment);
  const std::size_t offset = alignment > sizeof(Header) ? alignment : sizeof(Header);
  if (size > SIZE_MAX - offset) return nullptr;
  void* base = nullptr;
  if (alignment > sizeof(Header)) {
    if (::posix_memalign(&base, alignment, size + offset) != 0) return nullptr;
  } else {
    base = std::malloc(size + offset);
    if (base == nullptr) return nullptr;
  }
  auto* block = static_cast<unsigned char*>(base) + offset;
  auto* header = reinterpret_cast<Header*>(block) - 1;
  header->size = size;
  header->generation = memtrace::detail::note_allocation(size);
  header->offset = static_cast<std::uint32_t>(offset);
  return block;
}

// The standard's loop: call the new-handler until the memory comes or there is no handler.
void* allocate(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = try_allocate(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  if (layout.load(std::memory_order_relaxed) == kPlain) {
    std::free(block);
    return;
  }
  const auto* header = static_cast<const Header*>(block) - 1;
  memtrace::detail::note_release(header->size, header->generation);
  std::free(static_cast<unsigned char*>(block) - header->offset);
}

std::size_t alignment_of(std::align_val_t alignment) {
  return static_cast<std::size_t>(alignment);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, 0);
}
void* operator new[](std::size_t size) {
  return allocate(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment_of(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment_of(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, alignment_of(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, alignment_of(alignment));
}

void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
