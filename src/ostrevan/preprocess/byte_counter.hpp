#pragma once

// Counting bytes sixteen at a time.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ostrevan::preprocess::detail {

// Sixteen byte-wide counters, folded into one total before any of them can overflow.
class ByteCounter {
 public:
  // Adds one for each byte of `matches` that is 0xFF (a comparison's result).
  void add(__m128i matches) {
    lanes_ = _mm_sub_epi8(lanes_, matches);
    if (++blocks_ == 255) fold();
  }

  std::size_t total() {
    fold();
    return total_;
  }

 private:
  void fold() {
    const __m128i sums = _mm_sad_epu8(lanes_, _mm_setzero_si128());
    total_ += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    lanes_ = _mm_setzero_si128();
    blocks_ = 0;
  }

  __m128i lanes_ = _mm_setzero_si128();
  unsigned blocks_ = 0;
  std::size_t total_ = 0;
};

}  // namespace ostrevan::preprocess::detail

#endif
