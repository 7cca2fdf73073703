/*
 * Takes one large block from malloc, asks for huge pages on the whole 2 MiB pages inside it, and
 * frees it for later allocations to reuse.
 */
#include "heap_pages.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ostrevan::examples {

void reserve_huge_page_heap(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHugePage) return;
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(block);
  // Rounding start up and end down keeps madvise inside the block.
  const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(block);
#else
  (void)bytes;
#endif
}

}  // namespace ostrevan::examples
