#pragma once

#include <cstddef>

namespace ostrevan::examples {

// Asks the kernel to back the next `bytes` of the heap with transparent huge pages, where it
// grants them on request: the heap is grown by `bytes` at once (address space only; nothing is
// touched) and the grown range is marked. A syntax tree of a large program then costs far fewer
// TLB misses on every walk. Call it once, early, after malloc has been told to take all memory
// from the heap and keep what is freed (M_MMAP_MAX 0, M_TRIM_THRESHOLD at its maximum), so that
// later allocations are carved from the marked range. Does nothing where the request or the
// allocation fails.
void reserve_huge_page_heap(std::size_t bytes);

}  // namespace ostrevan::examples
