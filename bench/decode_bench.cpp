// Reading and decoding large source files: a 100 MB UTF-8 file and a 100 MB code page 037
// file, each read through read_file_with_encoding (detection included) and decoded from
// memory through convert_to_utf8. The inputs are generated into a temporary folder at start.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/preprocess/welmarn.hpp"

namespace {

namespace fs = std::filesystem;
namespace preprocess = ostrevan::preprocess;

// Decimal megabytes, and a floor for the UTF-8 text only: the text ends with the first whole line
// that reaches it, and its cp037 copy comes out a little smaller.
constexpr std::size_t kTargetBytes = 100u * 1000u * 1000u;

// 80-column fixed-format COBOL lines; a few comments carry non-ASCII text.
const std::array<const char*, 8> kLines = {
    "       IDENTIFICATION DIVISION.                                         00010000",
    "       01  WS-CUSTOMER-RECORD.                                          00020000",
    "           05  WS-CUST-ID          PIC 9(09) VALUE ZEROS.               00030000",
    "           05  WS-CUST-NAME        PIC X(25) VALUE SPACES.              00040000",
    "      * Kundenstamm: Größe und Straße prüfen (café, déjà vu)            00050000",
    "           MOVE WS-CUST-ID TO WS-OUT-ID.                                00060000",
    "           IF WS-BALANCE > 1000 THEN PERFORM 2000-REPORT END-IF.        00070000",
    "           COPY CUSTREC.                                                00080000",
};

std::string make_utf8_text(std::size_t target, std::size_t* lines) {
  std::string out;
  // The last line may run past the target by less than its own length, so 128 spare bytes spare
  // the string a regrowth.
  out.reserve(target + 128);
  *lines = 0;
  for (std::size_t i = 0; out.size() < target; ++i, ++*lines) {
    out += kLines[i % kLines.size()];
    out += '\n';
  }
  return out;
}

// Encodes UTF-8 text into code page 037 with the inverse of the facility's own table.
std::string to_cp037(const std::string& utf8) {
  // Keyed by strings because one cp037 byte can decode to a character of several UTF-8 bytes.
  std::map<std::string, char> inverse;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // emplace keeps the first entry, so if two bytes decode to the same text, the lower byte is
    // used.
    inverse.emplace(ostrevan::core::charset::decode(byte, "cp037"), static_cast<char>(b));
  }
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the character's length, so the input must be valid UTF-8 and i must
    // stand on a character's start. For example ö is C3 B6: 0xC3 is below 0xE0, so two bytes are
    // taken and one is written.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string character = utf8.substr(i, length);
    // The new-line byte of EBCDIC files.
    const auto found = inverse.find(character == "\n" ? "\xC2\x85" : character);
    // Stopping here, instead of writing a substitute, keeps both inputs the same text.
    if (found == inverse.end()) throw std::runtime_error("character without a cp037 byte");
    out += found->second;
    i += length;
  }
  return out;
}

// Filled once by prepare_inputs and then only read by the benchmarks. Each file holds the same
// bytes as its string, and one line count serves both encodings because the conversion maps line
// ends one to one.
struct Inputs {
  fs::path folder;
  fs::path utf8_path;
  fs::path cp037_path;
  std::string utf8_bytes;
  std::string cp037_bytes;
  std::size_t lines = 0;
};

Inputs& inputs() {
  static Inputs in;
  return in;
}

// Binary mode keeps the bytes as they are, without newline translation. A failed open also ends in
// the throw, since the stream stays in its failed state.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void prepare_inputs() {
  Inputs& in = inputs();
  // The process id keeps runs at the same time out of each other's folder.
  in.folder = fs::temp_directory_path() / ("ostrevan-decode-bench-" + std::to_string(::getpid()));
  fs::create_directories(in.folder);
  in.utf8_bytes = make_utf8_text(kTargetBytes, &in.lines);
  in.cp037_bytes = to_cp037(in.utf8_bytes);
  in.utf8_path = in.folder / "big_utf8.cbl";
  in.cp037_path = in.folder / "big_cp037.cbl";
  write_file(in.utf8_path, in.utf8_bytes);
  write_file(in.cp037_path, in.cp037_bytes);
}

// Call it after the timing loop, when iterations() is the full count. Both figures are totals that
// the library divides by the elapsed time: 10 iterations over 1,000 lines in 2 seconds give 5,000
// lines/s.
void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * inputs().lines), benchmark::Counter::kIsRate);
}

void read_file(benchmark::State& state, const fs::path& path, const char* expected_encoding,
               std::size_t bytes) {
  // Checked once outside the clock, so a wrong guess skips the benchmark instead of timing another
  // decoder. The timed call gets nullopt and has to find the encoding itself.
  if (preprocess::detect_encoding(path) != expected_encoding) {
    state.SkipWithError("unexpected detection result");
    return;
  }
  for (auto _ : state) {
    std::vector<ostrevan::core::Diagnostic> warnings;
    std::string text =
        preprocess::read_file_with_encoding(path, std::nullopt, {.warnings = &warnings});
    benchmark::DoNotOptimize(text.data());
    if (!warnings.empty()) state.SkipWithError("lossy decode");
  }
  report(state, bytes);
}

// The encoding is passed in and no file is touched, so the gap to read_file's time is the cost of
// reading and detection.
void decode_memory(benchmark::State& state, const std::string& bytes, const char* encoding) {
  for (auto _ : state) {
    std::vector<ostrevan::core::Diagnostic> warnings;
    std::string text = preprocess::convert_to_utf8(bytes, encoding, {.warnings = &warnings});
    benchmark::DoNotOptimize(text.data());
  }
  report(state, bytes.size());
}

void BM_ReadUtf8File(benchmark::State& state) {
  read_file(state, inputs().utf8_path, "utf-8", inputs().utf8_bytes.size());
}
void BM_ReadCp037File(benchmark::State& state) {
  read_file(state, inputs().cp037_path, "cp037", inputs().cp037_bytes.size());
}
void BM_DecodeUtf8Memory(benchmark::State& state) {
  decode_memory(state, inputs().utf8_bytes, "utf-8");
}
void BM_DecodeCp037Memory(benchmark::State& state) {
  decode_memory(state, inputs().cp037_bytes, "cp037");
}

// One pass covers about 100 MB, so the two-second minimum gathers more passes per result.
BENCHMARK(BM_ReadUtf8File)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadCp037File)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeUtf8Memory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeCp037Memory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Must come before the run, as the benchmark bodies take their paths and bytes from inputs().
  // Coming after the argument check, it generates nothing when a flag is unknown.
  prepare_inputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error code, remove_all reports a failed cleanup without throwing, and the exit status
  // stays 0.
  std::error_code ignored;
  fs::remove_all(inputs().folder, ignored);
  return 0;
}
