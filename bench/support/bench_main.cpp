/*
 * Turns a requested size into benchmark input and keeps allocator and cache effects under control.
 * A generated program is parsed on its first request and served from a function-local map after
 * that. Inside the timed loop, cool_down reads the second registered argument to decide whether to
 * evict the caches. run_benchmarks sets up the allocator before the benchmark library starts.
 */
#include "support/bench_main.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "support/cobol_generator.hpp"

namespace ostrevan::bench {

const ParsedProgram& parsed_generated_program(std::size_t lines, bool dynamic_calls) {
  static std::map<std::pair<std::size_t, bool>, std::unique_ptr<ParsedProgram>> programs;
  const std::pair key{lines, dynamic_calls};
  auto found = programs.find(key);
  if (found != programs.end()) return *found->second;
  CobolGeneratorOptions options;
  options.lines = lines;
  options.data_division_share = 0.3;
  options.with_copy = false;
  options.dynamic_calls = dynamic_calls;
  const GeneratedProgram program = generate_cobol_program(options);
  auto parsed = std::make_unique<ParsedProgram>();
  // The generator may overshoot the requested size, so this holds the real count while the map key
  // keeps the requested one.
  parsed->lines = program.line_count;
  parsed->result = parse_cobol(program.source, "generated.cbl");
  return *programs.emplace(key, std::move(parsed)).first->second;
}

void count_lines(benchmark::State& state, std::size_t lines) {
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void evict_caches() {
  // The shifts run left to right: 64 << 20 is 67,108,864 bytes, and >> 3 makes that 8,388,608
  // eight-byte words.
  static std::vector<std::uint64_t> buffer(std::size_t{64} << 20 >> 3);
  static std::uint64_t round = 0;
  ++round;
  for (std::uint64_t& word : buffer)
    word += round;
#if defined(__x86_64__) || defined(__i386__)
  // Written lines are dirty: flushed here, their write-back is not charged to the timed run that
  // follows (it added about 10 ms to every cold run).
  for (std::size_t i = 0; i < buffer.size(); i += 64 / sizeof(std::uint64_t))
    _mm_clflush(&buffer[i]);
  _mm_mfence();
#endif
  benchmark::DoNotOptimize(buffer.data());
}

void warm_and_cold_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"lines", "cold"})->Unit(benchmark::kMillisecond);
  for (const std::int64_t cold : {0, 1}) {
    for (const std::int64_t lines : {10'000, 100'000, 1'000'000})
      benchmark->Args({lines, cold});
  }
}

void warm_and_cold_sizes_by_threads(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"lines", "cold", "threads"})->Unit(benchmark::kMillisecond);
  for (const std::int64_t threads : {1, 0}) {
    for (const std::int64_t cold : {0, 1}) {
      for (const std::int64_t lines : {10'000, 100'000, 1'000'000})
        benchmark->Args({lines, cold, threads});
    }
  }
}

void cool_down(benchmark::State& state) {
  // Both size functions put the cold flag second, so range(1) means the same with or without a
  // threads argument. A warm run never touches the timer.
  if (state.range(1) == 0) return;
  state.PauseTiming();
  evict_caches();
  state.ResumeTiming();
}

void keep_freed_memory() {
  // With no mmap allowed, large blocks come from the heap too; a mapped block would go back to the
  // kernel when freed.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

int run_benchmarks(int argc, char** argv) {
  keep_freed_memory();
  benchmark::Initialize(&argc, argv);
  // Initialize takes the flags it knows out of argv; anything left over ends the run before a
  // benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace ostrevan::bench
