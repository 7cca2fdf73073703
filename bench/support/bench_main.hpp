#pragma once

// What the analysis benchmarks share: a generated program parsed once per size, and a main that
// keeps freed memory with the process, as a long-running tool does, so that an iteration measures
// the work rather than the kernel handing out fresh pages.

#include <cstddef>

#include "ostrevan/parser.hpp"

namespace benchmark {
class State;
namespace internal {
class Benchmark;
}
}  // namespace benchmark

namespace ostrevan::bench {

struct ParsedProgram {
  std::size_t lines = 0;
  ParseResult result;
};

// A generated program of about `lines` lines (30 percent DATA DIVISION, no COPY), parsed once and
// kept for the rest of the run; `dynamic_calls` as in CobolGeneratorOptions.
const ParsedProgram& parsed_generated_program(std::size_t lines, bool dynamic_calls = false);

// Sets the benchmark's "lines" counter and its "lines/s" rate over `lines` lines per iteration.
void count_lines(benchmark::State& state, std::size_t lines);

// Writes a buffer twice the size of the last-level cache and flushes it, so that what runs next
// starts with cold, clean caches, as a one-off analysis of a file does (call it with the timer
// paused).
void evict_caches();

// The generated sizes 10k, 100k and 1M lines (first argument), each warm (second argument 0: the
// tree may stay in the caches between iterations, as a 10k tree does) and cold (1: every
// iteration starts with cold caches, as one analysis of a freshly read program does once the
// program outgrows them).
void warm_and_cold_sizes(benchmark::internal::Benchmark* benchmark);
// The same sizes, warm and cold, each on one thread and then on the machine's: arguments
// "lines", "cold" and "threads" (1, then 0).
void warm_and_cold_sizes_by_threads(benchmark::internal::Benchmark* benchmark);

// In a cold run, evicts the caches with the timer paused; call it first in each iteration.
void cool_down(benchmark::State& state);

// Freed memory is never handed back to the kernel from here on.
void keep_freed_memory();

// keep_freed_memory(), then every benchmark the command line selects.
int run_benchmarks(int argc, char** argv);

}  // namespace ostrevan::bench
