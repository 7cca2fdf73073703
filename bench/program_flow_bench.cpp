// Program-flow graph construction.
//
// ThruExpansion: P procedures, each holding one PERFORM Pk THRU Pk+2 with k near the end of the
// list, expanded by a fresh edge collector (its position index built inside the clock);
// ThruWalk does the same by walking the ordered names once per range, for comparison.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/edges.hpp"

namespace {

namespace flow = ostrevan::analysis::program_flow;

struct ThruInput {
  std::vector<std::string> ordered;
  std::vector<std::pair<std::string, std::string>> ranges;
};

ThruInput thru_input(std::size_t procedures) {
  ThruInput input;
  for (std::size_t i = 0; i < procedures; ++i)
    input.ordered.push_back("P" + std::to_string(i));
  for (std::size_t i = 0; i < procedures; ++i) {
    const std::size_t k = procedures - 3 - i % 16;
    input.ranges.emplace_back(input.ordered[k], input.ordered[k + 2]);
  }
  return input;
}

void BM_ThruExpansion(benchmark::State& state) {
  const ThruInput input = thru_input(static_cast<std::size_t>(state.range(0)));
  std::size_t members = 0;
  for (auto _ : state) {
    std::vector<flow::FlowEdge> edges;
    std::vector<flow::Json> calls;
    std::vector<flow::Json> cancellations;
    flow::EdgeCollector collector(edges, input.ordered, calls, cancellations);
    for (const auto& [start, end] : input.ranges)
      members += collector.range_members(start, end).size();
  }
  benchmark::DoNotOptimize(members);
  state.counters["ranges/s"] = benchmark::Counter(static_cast<double>(input.ranges.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThruExpansion)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ThruWalk(benchmark::State& state) {
  const ThruInput input = thru_input(static_cast<std::size_t>(state.range(0)));
  std::size_t members = 0;
  for (auto _ : state) {
    for (const auto& [start, end] : input.ranges)
      members += flow::detail::range_members_by_walk(input.ordered, start, end).size();
  }
  benchmark::DoNotOptimize(members);
  state.counters["ranges/s"] = benchmark::Counter(static_cast<double>(input.ranges.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThruWalk)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
