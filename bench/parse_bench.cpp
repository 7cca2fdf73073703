// Whole-program parse throughput: parse_cobol (lexing, the four divisions, statement parsers) on
// generated fixed-format programs of 10k, 100k and 1M lines, 30 percent of them DATA DIVISION. The
// programs are plain COBOL without COPY, the same text that bench/compare-cobc.sh hands to cobc.
// Releasing the result is paused out; memory is kept between iterations (see main).
//
// Helper modes for bench/compare-cobc.sh:
//   parse_bench --write-program LINES FILE   writes the generated program to FILE
//   parse_bench --parse-file FILE [THREADS]  reads and parses FILE once with THREADS threads (0,
//                                            the default: the machine's); prints "SECONDS LINES"
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ostrevan/core/parallel.hpp"
#include "ostrevan/parser.hpp"
#include "support/bench_main.hpp"
#include "support/cobol_generator.hpp"

namespace {

ostrevan::bench::GeneratedProgram generate(std::size_t lines) {
  ostrevan::bench::CobolGeneratorOptions options;
  options.lines = lines;
  options.data_division_share = 0.3;
  options.with_copy = false;
  options.plain_cobol = true;
  return ostrevan::bench::generate_cobol_program(options);
}

const ostrevan::bench::GeneratedProgram& program_of(std::size_t lines) {
  static std::map<std::size_t, ostrevan::bench::GeneratedProgram> programs;
  auto found = programs.find(lines);
  if (found == programs.end()) found = programs.emplace(lines, generate(lines)).first;
  return found->second;
}

// Arguments: lines, threads (0: the machine's).
void BM_ParseProgram(benchmark::State& state) {
  const auto& program = program_of(static_cast<std::size_t>(state.range(0)));
  ostrevan::ParseOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  std::size_t statements = 0;
  for (auto _ : state) {
    std::optional<ostrevan::ParseResult> result =
        ostrevan::parse_cobol(program.source, "generated.cbl", options);
    benchmark::DoNotOptimize(result->program.get());
    statements = result->statements_dispatched;
    state.PauseTiming();
    if (!result->errors.empty()) state.SkipWithError("the generated program has parse errors");
    result.reset();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(program.line_count) * iterations, benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(program.line_count);
  state.counters["data_lines"] = static_cast<double>(program.data_division_lines);
  state.counters["dispatched"] = static_cast<double>(statements);
  state.counters["threads"] = ostrevan::core::worker_count(options.threads);
  state.SetBytesProcessed(static_cast<std::int64_t>(program.source.size()) * state.iterations());
}

BENCHMARK(BM_ParseProgram)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {1, 0}})
    ->ArgNames({"lines", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0);

int write_program(const char* lines_text, const char* path) {
  const std::size_t lines = std::strtoull(lines_text, nullptr, 10);
  if (lines == 0) {
    std::cerr << "parse_bench: bad line count " << lines_text << "\n";
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  const std::string source = generate(lines).source;
  out.write(source.data(), static_cast<std::streamsize>(source.size()));
  if (!out) {
    std::cerr << "parse_bench: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

// The file is mapped, not copied: the parse reads it from the page cache, as a tool reading a
// large source would.
int parse_file(const char* path, unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path, O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::cerr << "parse_bench: cannot read " << path << "\n";
    if (fd >= 0) ::close(fd);
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    std::cerr << "parse_bench: cannot map " << path << "\n";
    return 1;
  }
  const std::string_view source(static_cast<const char*>(mapped), size);
  std::size_t lines = 0;
  bool parsed = false;
  {
    ostrevan::ParseOptions options;
    options.threads = threads;
    const ostrevan::ParseResult result = ostrevan::parse_cobol(source, path, options);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    for (char c : source)
      lines += c == '\n';
    std::printf("%.6f %zu\n", elapsed.count(), lines);
    parsed = result.errors.empty();
  }
  if (mapped != nullptr) ::munmap(mapped, size);
  return parsed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--write-program") {
    if (argc != 4) {
      std::cerr << "usage: parse_bench --write-program LINES FILE\n";
      return 2;
    }
    return write_program(argv[2], argv[3]);
  }
  if (mode == "--parse-file") {
    if (argc != 3 && argc != 4) {
      std::cerr << "usage: parse_bench --parse-file FILE [THREADS]\n";
      return 2;
    }
    return parse_file(argv[2],
                      argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0);
  }
  // The benchmark parses one program after another in one process, as a long-running tool does
  // (the one-shot cost is what --parse-file and bench/compare-cobc.sh measure).
  return ostrevan::bench::run_benchmarks(argc, argv);
}
