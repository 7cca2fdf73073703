// The I/O operation log and the dynamic CALL analysis on generated fixed-format programs of 10k,
// 100k and 1M lines (30 percent of them DATA DIVISION, no COPY, half the CALLs dynamic). Each
// program is parsed once, outside the clock; an iteration runs one analysis over the parsed tree.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/models/statements.hpp"
#include "support/bench_main.hpp"

namespace {

const ostrevan::bench::ParsedProgram& program_for(const benchmark::State& state) {
  return ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)), true);
}

void BM_IOLog(benchmark::State& state) {
  const auto& parsed = program_for(state);
  std::size_t operations = 0;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    const auto report = ostrevan::analysis::kastrel::Kastrel().analyze(*parsed.result.program);
    benchmark::DoNotOptimize(&report);
    operations = report.operations.size();
  }
  state.counters["operations"] = static_cast<double>(operations);
  ostrevan::bench::count_lines(state, parsed.lines);
}

void BM_DynamicCalls(benchmark::State& state) {
  const auto& parsed = program_for(state);
  ostrevan::models::CobolProgram& program = *parsed.result.program;
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    ostrevan::analysis::ylmaret::DynamicCallAnalyzer analyzer;
    analyzer.analyze(program);
    benchmark::DoNotOptimize(&analyzer);
  }
  std::size_t dynamic = 0;
  for (const auto& node : program.find_all_by_type("CallStatement")) {
    const auto& call = static_cast<const ostrevan::models::CallStatement&>(*node);
    if (call.is_dynamic && !call.possible_values.empty()) ++dynamic;
  }
  state.counters["dynamic_calls"] = static_cast<double>(dynamic);
  ostrevan::bench::count_lines(state, parsed.lines);
}

BENCHMARK(BM_IOLog)->Apply(ostrevan::bench::warm_and_cold_sizes);
BENCHMARK(BM_DynamicCalls)->Apply(ostrevan::bench::warm_and_cold_sizes);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
