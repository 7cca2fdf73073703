// The IMS DL/I call inventory, the SQL host-variable resolution, the procedure complexity and the
// recursion risks on generated fixed-format programs of 10k, 100k and 1M lines (30 percent of them
// DATA DIVISION, no COPY). Each program is parsed once, and its flow graph built once, outside the
// clock; an iteration runs one analysis over the parsed tree, as analyze does.
//
// IMSProgram and SQLProgram run the first two on programs of the same sizes made of blocks that
// give them work: per block a function code, an SSA, a host variable and a DECLARE TABLE in
// WORKING-STORAGE, and a paragraph of MOVEs into them, a CALL 'CBLTDLI', EXEC DLI commands and an
// EXEC SQL SELECT.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/analysis/tarnobel.hpp"
#include "ostrevan/analysis/vostrand.hpp"
#include "support/bench_main.hpp"

namespace {

namespace analysis = ostrevan::analysis;
using ostrevan::bench::cool_down;
using ostrevan::bench::count_lines;
using ostrevan::bench::warm_and_cold_sizes;

const ostrevan::bench::ParsedProgram& program_for(const benchmark::State& state) {
  return ostrevan::bench::parsed_generated_program(static_cast<std::size_t>(state.range(0)));
}

// The flow report of the program of each size, built once and kept.
const analysis::program_flow::ProgramFlowReport& flow_for(const benchmark::State& state) {
  static std::map<std::size_t, analysis::program_flow::ProgramFlowReport> reports;
  const auto size = static_cast<std::size_t>(state.range(0));
  auto found = reports.find(size);
  if (found == reports.end()) {
    found = reports
                .emplace(size, analysis::program_flow::ProgramFlowAnalyzer().analyze(
                                   *program_for(state).result.program))
                .first;
  }
  return found->second;
}

// About `lines` lines of blocks that hold DL/I calls and EXEC SQL statements.
std::string ims_sql_source(std::size_t lines) {
  constexpr std::size_t kLinesPerBlock = 20;
  const std::size_t blocks = std::max<std::size_t>(1, lines / kLinesPerBlock);
  std::string data;
  std::string procedure;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::string k = std::to_string(i);
    data += "       01  FUNC-" + k + " PIC X(4) VALUE 'GU  '.\n";
    data += "       01  SSA-" + k + ".\n";
    data += "           05  SSA-" + k + "-SEG PIC X(8) VALUE 'SEG" + k.substr(0, 5) + "'.\n";
    data += "           05  FILLER PIC X VALUE ' '.\n";
    data += "       01  HV-" + k + " PIC X(10).\n";
    data += "           EXEC SQL DECLARE TBL" + k + " TABLE\n";
    data += "             ( COL" + k + " CHAR(10) NOT NULL ) END-EXEC.\n";
    procedure += "       P-" + k + ".\n";
    procedure += "           MOVE 'GN  ' TO FUNC-" + k + "\n";
    procedure += "           MOVE FUNC-" + k + " TO WS-LAST-FUNC\n";
    procedure += "           MOVE 'ROOT' TO SSA-" + k + "-SEG\n";
    procedure += "           CALL 'CBLTDLI' USING FUNC-" + k + " PCB-MASK\n";
    procedure += "               IO-AREA SSA-" + k + "\n";
    procedure += "           EXEC DLI GU USING PCB(1) SEGMENT((SSA-" + k + "))\n";
    procedure += "               INTO(IO-AREA) END-EXEC\n";
    procedure += "           EXEC DLI GN USING PCB(1) SEGMENT(CHILD)\n";
    procedure += "               INTO(IO-AREA) END-EXEC\n";
    procedure += "           EXEC SQL SELECT COL" + k + " INTO :HV-" + k + "\n";
    procedure += "               FROM TBL" + k + " END-EXEC\n";
    procedure += "           EXEC SQL UPDATE TBL" + k + " SET COL" + k + " = :HV-" + k + ",\n";
    procedure += "               COLX = :WS-MISSING END-EXEC\n";
    procedure += "           DISPLAY HV-" + k + ".\n";
  }
  return "       IDENTIFICATION DIVISION.\n"
         "       PROGRAM-ID. IMSSQL.\n"
         "       DATA DIVISION.\n"
         "       WORKING-STORAGE SECTION.\n"
         "       01  IO-AREA PIC X(100).\n"
         "       01  PCB-MASK PIC X(10).\n"
         "       01  WS-LAST-FUNC PIC X(4).\n" +
         data +
         "       LINKAGE SECTION.\n"
         "       01  LK-PCB PIC X(10).\n"
         "       PROCEDURE DIVISION.\n"
         "       MAIN-PARA.\n"
         "           ENTRY 'DLITCBL' USING LK-PCB.\n" +
         procedure;
}

// The program of ims_sql_source(lines), parsed once and kept.
const ostrevan::bench::ParsedProgram& ims_sql_program_for(const benchmark::State& state) {
  static std::map<std::size_t, std::unique_ptr<ostrevan::bench::ParsedProgram>> programs;
  const auto lines = static_cast<std::size_t>(state.range(0));
  auto found = programs.find(lines);
  if (found == programs.end()) {
    auto parsed = std::make_unique<ostrevan::bench::ParsedProgram>();
    const std::string source = ims_sql_source(lines);
    parsed->lines = static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n'));
    parsed->result = ostrevan::parse_cobol(source, "imssql.cbl");
    found = programs.emplace(lines, std::move(parsed)).first;
  }
  return *found->second;
}

// Both kinds of DL/I call and the entry points, as analyze lists them.
void run_ims_calls(benchmark::State& state, const ostrevan::bench::ParsedProgram& parsed) {
  const ostrevan::models::CobolProgram& program = *parsed.result.program;
  std::size_t calls_found = 0;
  for (auto _ : state) {
    cool_down(state);
    analysis::vostrand::Vostrand analyzer;
    auto calls = analyzer.analyze_all(program);
    auto entries = analysis::vostrand::Vostrand::get_entry_points(program);
    benchmark::DoNotOptimize(&calls);
    benchmark::DoNotOptimize(&entries);
    calls_found = calls.size() + entries.size();
  }
  state.counters["calls"] = static_cast<double>(calls_found);
  count_lines(state, parsed.lines);
}

void run_host_variables(benchmark::State& state, const ostrevan::bench::ParsedProgram& parsed) {
  const std::shared_ptr<const ostrevan::models::ASTNode> program = parsed.result.program;
  std::size_t variables = 0;
  std::size_t tables = 0;
  for (auto _ : state) {
    cool_down(state);
    const auto report = analysis::tarnobel::HostVariableResolver().resolve(program);
    benchmark::DoNotOptimize(&report);
    variables = report.resolved.size() + report.unresolved.size();
    tables = report.declare_tables.size();
  }
  state.counters["variables"] = static_cast<double>(variables);
  state.counters["tables"] = static_cast<double>(tables);
  count_lines(state, parsed.lines);
}

void BM_IMSCalls(benchmark::State& state) {
  run_ims_calls(state, program_for(state));
}

void BM_IMSProgram(benchmark::State& state) {
  run_ims_calls(state, ims_sql_program_for(state));
}

void BM_HostVariables(benchmark::State& state) {
  run_host_variables(state, program_for(state));
}

void BM_SQLProgram(benchmark::State& state) {
  run_host_variables(state, ims_sql_program_for(state));
}

// `analyze(program, flow)` over the generated program with its flow report; `records` counts
// what a report holds.
template <class Analyze, class Records>
void run_flow_analysis(benchmark::State& state, const char* counter, Analyze analyze,
                       Records records) {
  const auto& parsed = program_for(state);
  const auto& flow = flow_for(state);
  std::size_t found = 0;
  for (auto _ : state) {
    cool_down(state);
    const auto report = analyze(*parsed.result.program, flow);
    benchmark::DoNotOptimize(&report);
    found = records(report);
  }
  state.counters[counter] = static_cast<double>(found);
  count_lines(state, parsed.lines);
}

void BM_Complexity(benchmark::State& state) {
  run_flow_analysis(
      state, "procedures",
      [](const auto& program, const auto& flow) {
        return analysis::complexity::ComplexityAnalyzer().analyze(program, &flow);
      },
      [](const auto& report) { return report.procedures.size(); });
}

void BM_RecursionRisk(benchmark::State& state) {
  run_flow_analysis(
      state, "risks",
      [](const auto& program, const auto& flow) {
        return analysis::recursion_risk::RecursionRiskAnalyzer().analyze(program, &flow);
      },
      [](const auto& report) { return report.risks.size(); });
}

BENCHMARK(BM_IMSCalls)->Apply(warm_and_cold_sizes);
BENCHMARK(BM_IMSProgram)->Apply(warm_and_cold_sizes);
BENCHMARK(BM_HostVariables)->Apply(warm_and_cold_sizes);
BENCHMARK(BM_SQLProgram)->Apply(warm_and_cold_sizes);
BENCHMARK(BM_Complexity)->Apply(warm_and_cold_sizes);
BENCHMARK(BM_RecursionRisk)->Apply(warm_and_cold_sizes);

}  // namespace

int main(int argc, char** argv) {
  return ostrevan::bench::run_benchmarks(argc, argv);
}
