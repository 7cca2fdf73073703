// Dead procedures and unused data items on generated fixed-format programs of 10k, 100k and 1M
// lines (30 percent of them DATA DIVISION, no COPY). Each program is parsed once, outside the
// clock; an iteration runs one analyzer over the parsed tree and releases its result, with warm and
// with cold caches. Dead code is also measured on a flow report made beforehand.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "support/bench_main.hpp"

namespace {

template <class Analyzer>
void run(benchmark::State& state) {
  const ostrevan::bench::ParsedProgram& parsed =
      ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto result = Analyzer().analyze(*parsed.result.program);
    benchmark::DoNotOptimize(&result);
    if constexpr (requires { result.dead_items; }) {
      found = result.dead_items.size();
      state.counters["procedures"] = static_cast<double>(result.total_procedures);
    } else {
      found = result.unused_items.size();
      state.counters["variables"] = static_cast<double>(result.total_variables);
    }
  }
  state.counters["found"] = static_cast<double>(found);
  ostrevan::bench::count_lines(state, parsed.lines);
}

void BM_DeadCode(benchmark::State& state) {
  run<ostrevan::analysis::dead_code::DeadCodeAnalyzer>(state);
}
void BM_UnusedVariables(benchmark::State& state) {
  run<ostrevan::analysis::unused_variables::UnusedVariableAnalyzer>(state);
}

// Dead code on the program's flow report, made once outside the clock, as analyze runs it; the
// last argument is the threads its walk may use (0: the machine's).
void BM_DeadCodeOnFlowReport(benchmark::State& state) {
  const ostrevan::bench::ParsedProgram& parsed =
      ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)));
  const ostrevan::analysis::program_flow::ProgramFlowReport report =
      ostrevan::analysis::program_flow::ProgramFlowAnalyzer().analyze(*parsed.result.program);
  ostrevan::analysis::program_flow::ParagraphThreads threads =
      ostrevan::analysis::dead_code::DeadCodeAnalyzer::DEFAULT_THREADS;
  threads.workers = static_cast<unsigned>(state.range(2));
  const ostrevan::analysis::dead_code::DeadCodeAnalyzer analyzer(threads);
  std::size_t found = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto result = analyzer.analyze(*parsed.result.program, &report);
    benchmark::DoNotOptimize(&result);
    found = result.dead_items.size();
  }
  state.counters["found"] = static_cast<double>(found);
  ostrevan::bench::count_lines(state, parsed.lines);
}

BENCHMARK(BM_DeadCode)->Apply(ostrevan::bench::warm_and_cold_sizes);
BENCHMARK(BM_DeadCodeOnFlowReport)->Apply(ostrevan::bench::warm_and_cold_sizes_by_threads);
BENCHMARK(BM_UnusedVariables)->Apply(ostrevan::bench::warm_and_cold_sizes);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
