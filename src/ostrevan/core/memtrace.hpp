#pragma once

// Process-wide tracer of the memory that the program allocates.
//
// Traced memory is the bytes asked of the C++ global operator new (every form: plain, array,
// aligned, nothrow) while the tracer is on and not yet given back through operator delete. The
// allocator's own overhead is not counted, and neither is memory taken with malloc directly (C
// libraries such as ICU or GMP) or blocks allocated before the tracer was last started. The figures
// come from replacement operators in the object library `ostrevan::memtrace_hooks`, which an
// executable links to be traced; without it the tracer can be started and stopped but every figure
// stays 0 (see hooks_installed). The counters are atomics: any thread may allocate while tracing.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrevan::core::memtrace {

struct TracedMemory {
  std::size_t current = 0;
  std::size_t peak = 0;
};

bool is_tracing();

// Starts tracing from zero (current and peak 0); starting while on restarts the count.
void start();

// Stops tracing and forgets the figures: afterwards get_traced_memory() is {0, 0}.
void stop();

// The bytes traced now and the most traced at one time since the tracer was started; {0, 0}
// while off.
TracedMemory get_traced_memory();

// True when the program links the replacement operators that feed the tracer.
bool hooks_installed();

namespace detail {

// Shared with the replacement operators. A block allocated while tracing carries the generation
// of that trace; it is subtracted on release only if the generation is still current, so blocks
// from before a start are never subtracted.
struct State {
  std::atomic<bool> tracing{false};
  std::atomic<std::uint32_t> generation{0};
  std::atomic<std::int64_t> current{0};
  std::atomic<std::int64_t> peak{0};
  std::atomic<bool> hooks_installed{false};
};

extern constinit State state;

// Counts `size` bytes allocated under `generation` (0: not traced).
inline std::uint32_t note_allocation(std::size_t size) noexcept {
  if (!state.tracing.load(std::memory_order_relaxed)) return 0;
  const std::uint32_t generation = state.generation.load(std::memory_order_relaxed);
  const auto bytes = static_cast<std::int64_t>(size);
  const std::int64_t now = state.current.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t peak = state.peak.load(std::memory_order_relaxed);
  while (now > peak && !state.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return generation;
}

inline void note_release(std::size_t size, std::uint32_t generation) noexcept {
  if (generation == 0 || !state.tracing.load(std::memory_order_relaxed) ||
      state.generation.load(std::memory_order_relaxed) != generation)
    return;
  state.current.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace ostrevan::core::memtrace

// Defined by an executable that links ostrevan::memtrace_hooks but traces on some runs only. On
// glibc the hooks call it once with the command line, before the first allocation; false leaves
// every block of the run without the tracer's header, and the run then traces nothing
// (hooks_installed() is false). It must not allocate.
extern "C" bool ostrevan_memtrace_wanted(int argc, char** argv);
