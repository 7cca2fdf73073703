// What profiling costs. An instrumented call with no profiler enabled, with one enabled, and a
// plain call; and the parse of a generated 100k-line program in an executable that links the
// memory tracer's replacement operator new/delete, with the tracer off and on (compare the "off"
// figure with parse_bench, which does not link them, for what the hooks cost by themselves).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/memtrace.hpp"
#include "ostrevan/parser.hpp"
#include "support/bench_main.hpp"
#include "support/cobol_generator.hpp"

namespace {

[[gnu::noinline]] int plain(int value) {
  benchmark::DoNotOptimize(value);
  return value + 1;
}

[[gnu::noinline]] int instrumented(int value) {
  OSTREVAN_PROFILE_FUNCTION();
  benchmark::DoNotOptimize(value);
  return value + 1;
}

void BM_PlainCall(benchmark::State& state) {
  int value = 0;
  for (auto _ : state)
    value = plain(value);
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_PlainCall);

// Argument 1: a profiler is enabled in the thread.
void BM_InstrumentedCall(benchmark::State& state) {
  ostrevan::core::callprof::CallProfiler profiler;
  if (state.range(0) != 0) profiler.enable();
  int value = 0;
  for (auto _ : state)
    value = instrumented(value);
  profiler.disable();
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_InstrumentedCall)->Arg(0)->Arg(1);

// Argument 1: the memory tracer is on.
void BM_ParseWithMemtraceHooks(benchmark::State& state) {
  // Freed memory stays with the process between parses, as in parse_bench.
  ostrevan::bench::keep_freed_memory();
  ostrevan::bench::CobolGeneratorOptions options;
  options.lines = 100'000;
  options.with_copy = false;
  options.plain_cobol = true;
  const auto program = ostrevan::bench::generate_cobol_program(options);
  if (state.range(0) != 0) ostrevan::core::memtrace::start();
  for (auto _ : state) {
    std::optional<ostrevan::ParseResult> result =
        ostrevan::parse_cobol(program.source, "generated.cbl");
    benchmark::DoNotOptimize(result->program.get());
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  ostrevan::core::memtrace::stop();
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(program.line_count) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseWithMemtraceHooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
