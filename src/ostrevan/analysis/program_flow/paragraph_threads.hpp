#pragma once

#include <cstddef>

namespace ostrevan::analysis::program_flow {

// How a pass over the paragraphs of a program shares them out among threads; its results are the
// same whatever the sharing.
struct ParagraphThreads {
  // 0: the machine's hardware threads.
  unsigned workers = 0;
  // Fewer paragraphs are handled on the calling thread alone.
  std::size_t min_paragraphs = 512;
  // Paragraphs per task.
  std::size_t chunk = 64;
};

}  // namespace ostrevan::analysis::program_flow
