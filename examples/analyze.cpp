// analyze [--profile[=STATS_FILE]] [--strict] [--free] [--tree] [--encoding CODEC]
//         [--max-file-size BYTES] FILE [COPYBOOK_DIR ...]
//
// Inlines the COPY members found in the COPYBOOK_DIRs, parses the COBOL source file and prints
// what was found as JSON: every program with its ENVIRONMENT DIVISION, data items and PROCEDURE
// DIVISION outline (--tree: every statement with its members, nested statements in their
// bodies), the I/O operation log and the dynamic CALL targets, then the statement
// counts, the warnings and the errors, and the expansion statistics; with --profile, the profile
// of the whole run as "profile" (STATS_FILE receives the call statistics in callgrind format).
// Every location is given as the file and line it came from (a copybook's, or FILE's), the line of
// the expanded text beside it. --free reads FILE and its copybooks as free-format source (as a
// >>SOURCE FORMAT FREE directive in FILE does). A member that no folder holds and a COPY statement
// that cannot be read are passed over with a warning (the missing members listed in the
// statistics);
// --strict makes either a failure. FILE larger than --max-file-size (default
// MAX_SOURCE_FILE_SIZE_BYTES, 32 MiB) is refused. Exits 0 when the source parsed (warnings
// allowed), 1 with one line on standard error on any failure (a file that cannot be read, copybooks
// that cannot be expanded, memory exhausted), 2 on a wrong command line. The report is written as
// it is made, so a failure while writing it leaves it cut short. The analyses of a large program
// are made on other threads while the report is written; the report is the same. The environment
// variable ANALYZE_THREADS=N sets how many threads (1: everything on one).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyze_program.hpp"
#include "analyze_report.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/json_writer.hpp"
#include "ostrevan/core/memtrace.hpp"
#include "ostrevan/core/parallel.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "ostrevan/profiling.hpp"

namespace {

namespace json = ostrevan::core::json;
namespace pp = ostrevan::preprocess;
using analyze_report::ProgramInput;
using analyze_report::Report;
using Json = json::Value;

// The advice that lossy-decode warnings give.
constexpr const char* kEncodingSetting = "analyze --encoding CODEC";

struct Arguments {
  std::filesystem::path file;
  // Where COPY members are looked for.
  std::vector<std::filesystem::path> copybook_dirs;
  // Missing members and unreadable COPY statements fail the analysis.
  bool strict = false;
  // One codec for the file and its copybooks; absent: detected per file.
  std::optional<std::string> encoding;
  std::int64_t max_file_size = ostrevan::preprocess::MAX_SOURCE_FILE_SIZE_BYTES;
  bool profile = false;
  std::optional<std::string> profile_output;
  // FILE and its copybooks are free-format (a >>SOURCE directive in FILE also says so).
  bool free_format = false;
  // Statements with their members instead of their node types.
  bool tree = false;
};

// ---------------------------------------------------------------------------------------------

// The report for one parse, but for the expansion statistics and the profile.
// The report for one parse, but for the expansion statistics and the profile, its programs
// written with `workers` threads.
void write_parse(Report& report, const std::filesystem::path& file,
                 const ostrevan::ParseResult& result, unsigned workers) {
  json::Writer& out = report.out;
  out.key("file");
  out.string(file.string());
  out.key("program_name");
  report.write_text(result.program->program_name);
  out.key("programs");
  out.begin_array();
  // The flow graph and the I/O log read the possible values of the dynamic CALLs: they are
  // worked out for every program before any of them is read.
  const std::function<void()> call_values = [&] {
    for (const auto& program : result.programs)
      ostrevan::analysis::ylmaret::DynamicCallAnalyzer().analyze(*program);
  };
  for (std::size_t i = 0; i < result.programs.size(); ++i) {
    const ProgramInput input{*result.programs[i], result, i == 0 ? call_values : nullptr};
    analyze_report::write_program(report, input, workers);
  }
  out.end();
  Json skipped = Json::object();
  for (const auto& [verb, count] : result.statements_skipped)
    skipped[verb] = count;
  out.key("statements");
  out.value({{"dispatched", result.statements_dispatched}, {"skipped", std::move(skipped)}});
  for (const auto& [key, diagnostics] :
       {std::pair{"warnings", &result.warnings}, std::pair{"errors", &result.errors}}) {
    out.key(key);
    out.begin_array();
    for (const auto& diagnostic : *diagnostics)
      report.write_diagnostic(diagnostic);
    out.end();
  }
}

// One line on standard error; the status to exit with.
int fail(std::string_view message) {
  std::cerr << "analyze: " << ostrevan::preprocess::on_one_line(message) << "\n";
  return 1;
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Why the main file cannot be read, or nothing when it can be opened as a regular file no
// larger than `max_size`.
std::optional<std::string> main_file_problem(const std::filesystem::path& file,
                                             std::int64_t max_size) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ostrevan::preprocess::describe_file_error(errno);
  struct stat status {};
  const int stat_result = ::fstat(fd, &status);
  const int stat_error = errno;
  ::close(fd);
  if (stat_result != 0) return ostrevan::preprocess::describe_file_error(stat_error);
  if (S_ISDIR(status.st_mode)) return std::string("is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");
  if (status.st_size > max_size) {
    return std::to_string(status.st_size) + " bytes, more than the limit of " +
           std::to_string(max_size) + " bytes (--max-file-size)";
  }
  return std::nullopt;
}

// Why a copybook folder cannot be searched, or nothing.
std::optional<std::string> folder_problem(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (errno == ENOENT) return std::string("no such folder");
  if (errno == ENOTDIR) return std::string("not a folder");
  return ostrevan::preprocess::describe_file_error(errno);
}

constexpr std::string_view kUsage =
    "usage: analyze [--profile[=STATS_FILE]] [--strict] [--free] [--tree] [--encoding CODEC] "
    "[--max-file-size BYTES] FILE [COPYBOOK_DIR ...]";

bool is_profile_option(std::string_view arg) {
  return arg == "--profile" || arg.starts_with("--profile=");
}

// Reads the command line; absent (after printing the usage) when it is wrong.
std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (is_profile_option(arg)) {
      arguments.profile = true;
      if (arg != "--profile") arguments.profile_output = std::string(arg.substr(10));
    } else if (arg == "--strict") {
      arguments.strict = true;
    } else if (arg == "--free") {
      arguments.free_format = true;
    } else if (arg == "--tree") {
      arguments.tree = true;
    } else if ((arg == "--encoding" || arg == "--max-file-size") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--encoding") {
        arguments.encoding = value;
        continue;
      }
      char* end = nullptr;
      errno = 0;
      const long long size = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || size < 0) {
        std::cerr << "analyze: --max-file-size takes a number of bytes\n" << kUsage << "\n";
        return std::nullopt;
      }
      arguments.max_file_size = size;
    } else if (arg.starts_with("--")) {
      std::cerr << kUsage << "\n";
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) {
    std::cerr << kUsage << "\n";
    return std::nullopt;
  }
  arguments.file = positional.front();
  for (std::size_t i = 1; i < positional.size(); ++i)
    arguments.copybook_dirs.emplace_back(positional[i]);
  return arguments;
}

// The threads a report is written with: one with --profile (the call profiler follows the thread
// that enables it); otherwise ANALYZE_THREADS when set to a number (1: one thread), else the
// machine's for a program large enough to gain from them.
unsigned report_workers(const Arguments& arguments, const ostrevan::ParseResult& result) {
  constexpr std::size_t kStatementsForThreads = 2000;
  if (arguments.profile) return 1;
  if (const char* threads = std::getenv("ANALYZE_THREADS")) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(threads, &end, 10);
    if (*threads != '\0' && *end == '\0' && count > 0 && count <= 1024)
      return static_cast<unsigned>(count);
  }
  return result.statements_dispatched < kStatementsForThreads ? 1 : ostrevan::core::worker_count();
}

int analyze(const Arguments& arguments) {
  ostrevan::ProfilerContext profiler(50, arguments.profile_output);
  if (arguments.profile) profiler.enter();
  if (const auto problem = main_file_problem(arguments.file, arguments.max_file_size))
    return fail("cannot read " + quoted(arguments.file) + ": " + *problem);
  for (const auto& dir : arguments.copybook_dirs) {
    if (const auto problem = folder_problem(dir))
      return fail("copybook folder " + quoted(dir) + ": " + *problem);
  }

  std::string source;
  std::vector<ostrevan::core::Diagnostic> read_warnings;
  try {
    source = pp::read_file_with_encoding(arguments.file, arguments.encoding,
                                         {.warnings = &read_warnings,
                                          .max_file_size = arguments.max_file_size,
                                          .encoding_setting = kEncodingSetting});
  } catch (const pp::EncodingError& failure) {
    return fail("cannot read " + quoted(arguments.file) + ": " + failure.what());
  }

  // Copybooks are inlined first. A member that no folder holds and a COPY statement that
  // cannot be read are passed over with a warning, unless --strict.
  std::vector<std::string> copybook_dirs;
  for (const auto& dir : arguments.copybook_dirs)
    copybook_dirs.push_back(dir.string());
  pp::ExpansionStatistics expansion;
  pp::SourceLocationMap source_map;
  ostrevan::ParseOptions parse_options;
  parse_options.free_format = arguments.free_format;
  ostrevan::ParseResult result;
  try {
    result = pp::parse_cobol_with_expansion(source, arguments.file.string(), copybook_dirs,
                                            {.statistics = &expansion,
                                             .skip_missing_copybooks = !arguments.strict,
                                             .fail_on_unreadable_copy = arguments.strict,
                                             .encoding = arguments.encoding,
                                             .encoding_setting = kEncodingSetting,
                                             .source_map = &source_map},
                                            parse_options);
  } catch (const ostrevan::core::exceptions::PreprocessError& failure) {
    return fail("cannot expand the copybooks of " + quoted(arguments.file) + ": " + failure.what());
  }
  // The tree holds copies of its text.
  std::string().swap(source);
  result.warnings.insert(result.warnings.begin(), read_warnings.begin(), read_warnings.end());
  // With --profile the report is held back until the profile is written, so that a profile
  // that cannot be written leaves nothing on standard output.
  std::ostringstream held;
  std::ostream& sink = arguments.profile ? static_cast<std::ostream&>(held) : std::cout;
  json::Writer out(sink, 2);
  Report report(out, source_map, arguments.file);
  report.tree = arguments.tree;
  out.begin_object();
  write_parse(report, arguments.file, result, report_workers(arguments, result));
  out.key("expansion");
  out.value(expansion.to_dict());
  if (arguments.profile) {
    try {
      profiler.exit();
    } catch (const std::exception& failure) {
      return fail(std::string("cannot write the profile: ") + failure.what());
    }
    out.key("profile");
    out.value(profiler.result->to_dict());
  }
  out.end();
  out.finish();
  if (arguments.profile) std::cout << held.view();
  std::cout << "\n" << std::flush;
  // The report is out: the trees, the maps and every other structure end with the process here
  // instead of being released piece by piece, which would only delay the exit. Only this
  // program ends so; the library releases what it makes.
  std::_Exit(0);
}

}  // namespace

// Only a run with --profile traces its memory; the others allocate without the tracer's
// header on every block. An option value that looks like --profile only costs the headers.
extern "C" bool ostrevan_memtrace_wanted(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (is_profile_option(argv[i])) return true;
  }
  return false;
}

int main(int argc, char** argv) {
  // Memory freed along the way (each analysis once written) is kept for what comes next instead
  // of going back to the kernel and coming again as fresh pages. Only blocks of 16 MiB and more
  // (the token array of a large text) are mapped on their own: freed once parsed, they go back
  // at once, where in the heap they would stay resident beside the tree.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  // Threads share the one heap as well: the analyses made on other threads reuse what the parse
  // freed (a heap per thread would add their memory to the peak).
  mallopt(M_ARENA_MAX, 1);
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) return 2;
  // Every failure ends in one line and status 1, running out of memory included.
  try {
    return analyze(*arguments);
  } catch (const std::bad_alloc&) {
    return fail("out of memory while analysing " + quoted(arguments->file));
  } catch (const std::exception& failure) {
    return fail("cannot analyse " + quoted(arguments->file) + ": " + failure.what());
  } catch (...) {
    return fail("cannot analyse " + quoted(arguments->file) + ": unknown failure");
  }
}
