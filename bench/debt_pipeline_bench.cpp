// The whole analysis pipeline on generated fixed-format programs of 10k, 100k and 1M lines (30
// percent of them DATA DIVISION, no COPY): parse, then the debt analysis, which computes the flow,
// complexity, redundancy (dead code, unused variables, clone groups) and recursion-risk reports.
//
// Pipeline: parse and debt analysis together in each iteration.
// Debt: the debt analysis alone over a tree parsed once outside the clock.
//
// Each runs warm (second argument 0: what the last iteration left in the caches stays there, as
// the whole working set of the 10k-line program does) and cold (1: every iteration starts with
// cold caches, flushed off the clock, as a one-off analysis of a file does), so that the caches'
// share of the growth shows beside the work's.
//
// Each also reports, from one more run after the timed ones, the peak of the memory it allocated
// (the memory tracer, counting from the run's start: the source text is not included, the parsed
// tree is for Pipeline only) as "peak_MiB", and the process's peak resident set as "maxrss_MiB".
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ostrevan/analysis/orvendal/orvendal.hpp"
#include "ostrevan/core/memtrace.hpp"
#include "ostrevan/parser.hpp"
#include "support/bench_main.hpp"
#include "support/cobol_generator.hpp"

namespace {

namespace orvendal = ostrevan::analysis::orvendal;
namespace memtrace = ostrevan::core::memtrace;

const ostrevan::bench::GeneratedProgram& program_of(std::size_t lines) {
  static std::map<std::size_t, ostrevan::bench::GeneratedProgram> programs;
  auto found = programs.find(lines);
  if (found != programs.end()) return found->second;
  ostrevan::bench::CobolGeneratorOptions options;
  options.lines = lines;
  options.data_division_share = 0.3;
  options.with_copy = false;
  return programs.emplace(lines, ostrevan::bench::generate_cobol_program(options)).first->second;
}

double mebibytes(std::size_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double maxrss_mebibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, const orvendal::OrvendalReport& debt, std::size_t lines,
            std::size_t peak) {
  ostrevan::bench::count_lines(state, lines);
  state.counters["score"] = debt.score;
  state.counters["offenders"] = static_cast<double>(debt.top_offenders.size());
  state.counters["peak_MiB"] = mebibytes(peak);
  state.counters["maxrss_MiB"] = maxrss_mebibytes();
}

void BM_Pipeline(benchmark::State& state) {
  const auto& program = program_of(static_cast<std::size_t>(state.range(0)));
  const auto run = [&] {
    std::optional<ostrevan::ParseResult> parsed =
        ostrevan::parse_cobol(program.source, "generated.cbl");
    orvendal::OrvendalReport debt = orvendal::OrvendalAnalyzer().analyze(*parsed->program);
    return std::make_pair(std::move(parsed), std::move(debt));
  };
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    auto result = run();
    benchmark::DoNotOptimize(result.second.score);
    state.PauseTiming();
    if (!result.first->errors.empty()) state.SkipWithError("the generated program has errors");
    result.first.reset();
    state.ResumeTiming();
  }
  memtrace::start();
  const auto traced = run();
  const std::size_t peak = memtrace::get_traced_memory().peak;
  memtrace::stop();
  report(state, traced.second, program.line_count, peak);
}

void BM_Debt(benchmark::State& state) {
  const auto& program = program_of(static_cast<std::size_t>(state.range(0)));
  const auto parsed = std::make_unique<ostrevan::ParseResult>(
      ostrevan::parse_cobol(program.source, "generated.cbl"));
  for (auto _ : state) {
    ostrevan::bench::cool_down(state);
    auto debt = orvendal::OrvendalAnalyzer().analyze(*parsed->program);
    benchmark::DoNotOptimize(debt.score);
    state.PauseTiming();
    debt = {};
    state.ResumeTiming();
  }
  memtrace::start();
  const auto traced = orvendal::OrvendalAnalyzer().analyze(*parsed->program);
  const std::size_t peak = memtrace::get_traced_memory().peak;
  memtrace::stop();
  report(state, traced, program.line_count, peak);
}

BENCHMARK(BM_Pipeline)->Apply(ostrevan::bench::warm_and_cold_sizes);
BENCHMARK(BM_Debt)->Apply(ostrevan::bench::warm_and_cold_sizes);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
