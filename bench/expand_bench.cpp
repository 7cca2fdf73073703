// Copybook expansion throughput: expand_copybooks on generated fixed-format programs of 125k to
// 1M lines with a COPY statement about every 200 lines, without and with REPLACING (each
// REPLACING copy has its own clause, so every one is read from the file cache and replaced
// anew). The rate counters are per line of input and per byte of output: equal rates at every
// size mean time linear in the output.
//
// BM_ExpandWithoutCopy expands programs of 10k to 1M lines without COPY statements, which come
// back borrowed; BM_SurveySource times the one pass that tells.
//
// BM_LongReplacement copies one member with a REPLACING whose replacement runs over N lines
// (N = 2k and 20k): the time must grow with N, not with its square.
//
// Helper modes for bench/compare-cobc-expand.sh:
//   expand_bench --write-program LINES DIR [replacing]  writes DIR/GEN.cbl and DIR/cpy/*.cpy
//   expand_bench --expand-file FILE COPYDIR             expands FILE once; prints "SECONDS BYTES"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/preprocess/source_survey.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "support/cobol_generator.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;

ostrevan::bench::GeneratedProgram generate(std::size_t lines, bool replacing) {
  ostrevan::bench::CobolGeneratorOptions options;
  options.lines = lines;
  options.data_division_share = 0.3;
  options.with_copy = true;
  options.with_replacing = replacing;
  options.plain_cobol = true;
  return ostrevan::bench::generate_cobol_program(options);
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

bool write_program(const ostrevan::bench::GeneratedProgram& program, const fs::path& dir) {
  fs::create_directories(dir / "cpy");
  bool ok = write_file(dir / "GEN.cbl", program.source);
  for (const auto& [member, text] : program.copybooks)
    ok = ok && write_file(dir / "cpy" / (member + ".cpy"), text);
  return ok;
}

// The folder of the generated files, removed at exit.
const fs::path& bench_root() {
  static const fs::path root = [] {
    fs::path dir =
        fs::temp_directory_path() / ("ostrevan-expand-bench-" + std::to_string(::getpid()));
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() /
                     ("ostrevan-expand-bench-" + std::to_string(::getpid())));
    });
    return dir;
  }();
  return root;
}

struct Prepared {
  ostrevan::bench::GeneratedProgram program;
  fs::path dir;
};

// One generated program and its copybook folder per (lines, replacing), kept for the run.
const Prepared& prepared(std::size_t lines, bool replacing) {
  static std::map<std::pair<std::size_t, bool>, Prepared> cache;
  const fs::path& root = bench_root();
  const auto key = std::make_pair(lines, replacing);
  auto found = cache.find(key);
  if (found == cache.end()) {
    Prepared entry{generate(lines, replacing),
                   root / ((replacing ? "replacing-" : "plain-") + std::to_string(lines))};
    if (!write_program(entry.program, entry.dir))
      std::cerr << "expand_bench: cannot write " << entry.dir << "\n";
    found = cache.emplace(key, std::move(entry)).first;
  }
  return found->second;
}

void BM_ExpandCopybooks(benchmark::State& state) {
  const Prepared& input = prepared(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const std::vector<std::string> dirs = {(input.dir / "cpy").string()};
  pp::clear_file_cache();
  std::size_t output_bytes = 0;
  std::size_t copies = 0;
  for (auto _ : state) {
    pp::CopybookExpansion result = pp::expand_copybooks(input.program.source, dirs);
    benchmark::DoNotOptimize(result.expanded_source.data());
    output_bytes = result.expanded_source.size();
    copies = result.included_copybooks.size();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(input.program.line_count) * iterations, benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(input.program.line_count);
  state.counters["copies"] = static_cast<double>(input.program.copy_statements);
  state.counters["members"] = static_cast<double>(copies);
  state.counters["out_MB"] = static_cast<double>(output_bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(output_bytes) * state.iterations());
}

BENCHMARK(BM_ExpandCopybooks)
    ->ArgNames({"lines", "replacing"})
    ->ArgsProduct({{125'000, 250'000, 500'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5);

// A program without COPY or directives, expanded as the parse road asks (borrowed, with its line
// map): plain, or with EXEC SQL blocks and an EXEC SQL INCLUDE SQLCA that no folder holds. The
// survey of its text is also timed alone, on one thread (workers = 1) and on the machine's (0).
const std::string& program_without_copy(std::size_t lines, bool sql) {
  static std::map<std::pair<std::size_t, bool>, std::string> cache;
  const auto key = std::make_pair(lines, sql);
  auto found = cache.find(key);
  if (found == cache.end()) {
    ostrevan::bench::CobolGeneratorOptions options;
    options.lines = lines;
    options.with_copy = false;
    options.plain_cobol = !sql;
    found = cache.emplace(key, ostrevan::bench::generate_cobol_program(options).source).first;
  }
  return found->second;
}

void BM_ExpandWithoutCopy(benchmark::State& state) {
  const std::string& source =
      program_without_copy(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  bool borrowed = false;
  for (auto _ : state) {
    pp::CopybookExpansion result = pp::expand_copybooks(source, {},
                                                        {.preserve_source_locations = true,
                                                         .skip_missing_copybooks = true,
                                                         .borrow_unchanged_source = true});
    benchmark::DoNotOptimize(result.statistics.total_lines);
    borrowed = result.source_borrowed;
  }
  state.counters["borrowed"] = borrowed ? 1 : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(source.size()) * state.iterations());
}

BENCHMARK(BM_ExpandWithoutCopy)
    ->ArgNames({"lines", "sql"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SurveySource(benchmark::State& state) {
  const std::string& source = program_without_copy(static_cast<std::size_t>(state.range(0)), false);
  const auto workers = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    const pp::detail::SourceSurvey survey =
        pp::detail::survey_source(source, pp::detail::SURVEY_PIECE_BYTES, workers);
    benchmark::DoNotOptimize(survey.lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(source.size()) * state.iterations());
}

BENCHMARK(BM_SurveySource)
    ->ArgNames({"lines", "workers"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A member with one OK-ITEM line, copied once with a replacement of `lines` lines of five
// ten-letter words.
struct LongReplacement {
  std::string source;
  fs::path dir;
};

const LongReplacement& long_replacement(std::size_t lines) {
  static std::map<std::size_t, LongReplacement> cache;
  auto found = cache.find(lines);
  if (found != cache.end()) return found->second;
  LongReplacement entry;
  entry.dir = bench_root() / ("long-" + std::to_string(lines));
  fs::create_directories(entry.dir);
  write_file(entry.dir / "OK.cpy", "       01  OK-ITEM PIC X.\n");
  entry.source =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. LONGREP.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       COPY OK REPLACING ==OK-ITEM== BY ==\n";
  for (std::size_t i = 0; i < lines; ++i)
    entry.source += "           AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA\n";
  entry.source += "           ==.\n";
  return cache.emplace(lines, std::move(entry)).first->second;
}

void BM_LongReplacement(benchmark::State& state) {
  const LongReplacement& input = long_replacement(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::string> dirs = {input.dir.string()};
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    pp::clear_file_cache();
    pp::CopybookExpansion result = pp::expand_copybooks(input.source, dirs);
    benchmark::DoNotOptimize(result.expanded_source.data());
    output_bytes = result.expanded_source.size();
  }
  state.counters["out_MB"] = static_cast<double>(output_bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(output_bytes) * state.iterations());
}

BENCHMARK(BM_LongReplacement)
    ->ArgName("replacement_lines")
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond);

int write_program_mode(const char* lines_text, const char* dir, bool replacing) {
  const std::size_t lines = std::strtoull(lines_text, nullptr, 10);
  if (lines == 0) {
    std::cerr << "expand_bench: bad line count " << lines_text << "\n";
    return 1;
  }
  if (!write_program(generate(lines, replacing), dir)) {
    std::cerr << "expand_bench: cannot write " << dir << "\n";
    return 1;
  }
  return 0;
}

int expand_file(const char* path, const char* copy_dir) {
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  try {
    text = pp::read_file_with_encoding(path);
  } catch (const pp::EncodingError& error) {
    std::cerr << "expand_bench: " << error.what() << "\n";
    return 1;
  }
  const pp::CopybookExpansion result = pp::expand_copybooks(text, {copy_dir});
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %zu\n", elapsed.count(), result.expanded_source.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--write-program") {
    if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "replacing")) {
      std::cerr << "usage: expand_bench --write-program LINES DIR [replacing]\n";
      return 2;
    }
    return write_program_mode(argv[2], argv[3], argc == 5);
  }
  if (mode == "--expand-file") {
    if (argc != 4) {
      std::cerr << "usage: expand_bench --expand-file FILE COPYDIR\n";
      return 2;
    }
    return expand_file(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
