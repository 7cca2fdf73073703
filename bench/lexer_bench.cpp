// Lexer throughput on generated fixed-format programs of 10k, 100k and 1M lines, on one thread
// and on the machine's threads (second argument 1 and 0).
//
// The clock covers tokenize() only, in wall time: destroying the result is paused out. Warm-up, a
// longer minimum time and the median of three repetitions measure the steady state of a
// long-running tool on a shared machine; the first calls of a process pay extra for memory the
// system has not handed out before, most of all in virtual machines.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>

#include "ostrevan/core/parallel.hpp"
#include "ostrevan/lexer.hpp"
#include "support/bench_main.hpp"
#include "support/cobol_generator.hpp"

namespace {

const ostrevan::bench::GeneratedProgram& program_of(std::size_t lines) {
  static std::map<std::size_t, ostrevan::bench::GeneratedProgram> programs;
  auto found = programs.find(lines);
  if (found == programs.end()) {
    ostrevan::bench::CobolGeneratorOptions options;
    options.lines = lines;
    found = programs.emplace(lines, ostrevan::bench::generate_cobol_program(options)).first;
  }
  return found->second;
}

void BM_Tokenize(benchmark::State& state) {
  const auto& program = program_of(static_cast<std::size_t>(state.range(0)));
  ostrevan::lexer::LexOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  std::size_t tokens = 0;
  std::size_t diagnostics = 0;
  for (auto _ : state) {
    std::optional<ostrevan::lexer::LexResult> result =
        ostrevan::lexer::tokenize(program.source, options);
    benchmark::DoNotOptimize(result->tokens.data());
    tokens = result->tokens.size();
    diagnostics = result->diagnostics.size();
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  if (diagnostics != 0) state.SkipWithError("the generated program has lexer diagnostics");
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(program.line_count) * iterations, benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(program.line_count);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["threads"] = static_cast<double>(ostrevan::core::worker_count(options.threads));
  state.SetBytesProcessed(static_cast<std::int64_t>(program.source.size()) * state.iterations());
}

BENCHMARK(BM_Tokenize)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {1, 0}})
    ->ArgNames({"lines", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(2.0)
    ->MinTime(2.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
