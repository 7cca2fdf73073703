// analyze [--profile[=STATS_FILE]] [--strict] [--free] [--encoding CODEC] [--max-file-size BYTES]
// FILE
//         [COPYBOOK_DIR ...]
//
// Inlines the COPY members found in the COPYBOOK_DIRs, parses the COBOL source file and prints
// what was found as JSON: every program with its ENVIRONMENT DIVISION, data items and PROCEDURE
// DIVISION outline, then the statement counts, the warnings and the errors, and the expansion
// statistics; with --profile, the profile of the whole run as "profile" (STATS_FILE receives the
// call statistics in callgrind format). Every location is given as the file and line it came
// from (a copybook's, or FILE's), the line of the expanded text beside it. --free reads FILE and
// its copybooks as free-format source (as a >>SOURCE FORMAT FREE directive in FILE does). A member
// that no folder holds and a COPY statement that cannot be read are passed over with a warning (the
// missing members listed in the statistics);
// --strict makes either a failure. FILE larger than --max-file-size (default
// MAX_SOURCE_FILE_SIZE_BYTES, 32 MiB) is refused. Exits 0 when the source parsed (warnings
// allowed), 1 with one line on standard error on any failure (a file that cannot be read, copybooks
// that cannot be expanded, memory exhausted), 2 on a wrong command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/program.hpp"
#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "ostrevan/profiling.hpp"

namespace {

using Json = nlohmann::ordered_json;
using ostrevan::models::ASTNode;
using ostrevan::models::CobolDataItem;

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
};

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json line_of(const ASTNode& node) {
  return node.location ? Json(node.location->line) : Json(nullptr);
}

Json item_fields(const CobolDataItem& item) {
  Json out = Json::object();
  out["level"] = item.level;
  out["name"] = optional_text(item.name);
  out["picture"] = item.picture_clause ? Json(item.picture_clause->pattern) : Json(nullptr);
  out["usage"] = item.usage;
  out["value"] = optional_text(item.value_clause);
  return out;
}

// An entry and its subordinates; built with an explicit stack, however deep the entries nest.
Json describe_item(const CobolDataItem& root) {
  struct Frame {
    const CobolDataItem* item;
    Json fields;
    Json children = Json::array();
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&root, item_fields(root)});
  for (;;) {
    Frame& top = stack.back();
    if (top.next < top.item->children.size()) {
      const ASTNode& child = *top.item->children[top.next++];
      if (const auto* data = dynamic_cast<const CobolDataItem*>(&child)) {
        stack.push_back({data, item_fields(*data)});
      } else {
        top.children.push_back({{"node_type", child.class_name()}});
      }
      continue;
    }
    Frame done = std::move(stack.back());
    stack.pop_back();
    if (!done.children.empty()) done.fields["children"] = std::move(done.children);
    if (stack.empty()) return done.fields;
    stack.back().children.push_back(std::move(done.fields));
  }
}

Json describe_entry(const ASTNode& node) {
  if (const auto* item = dynamic_cast<const CobolDataItem*>(&node)) return describe_item(*item);
  if (const auto* fd = dynamic_cast<const ostrevan::models::CobolFileDescription*>(&node)) {
    Json records = Json::array();
    for (const auto& record : fd->records())
      records.push_back(describe_item(*record));
    return {{"descriptor", fd->descriptor}, {"file_name", fd->file_name}, {"records", records}};
  }
  if (const auto* sql = dynamic_cast<const ostrevan::models::ExecSQLStatement*>(&node))
    return {{"exec_sql", sql->sql_text}, {"line", line_of(node)}};
  return {{"node_type", node.class_name()}, {"line", line_of(node)}};
}

Json describe_data_division(const ASTNode* node) {
  const auto* division = dynamic_cast<const ostrevan::models::CobolDataDivision*>(node);
  if (division == nullptr) return nullptr;
  Json sections = Json::array();
  for (const auto& section : division->sections()) {
    Json entries = Json::array();
    for (const auto& entry : section->children)
      entries.push_back(describe_entry(*entry));
    sections.push_back({{"section", section->section_name}, {"entries", entries}});
  }
  return sections;
}

Json describe_environment(const ASTNode* node) {
  const auto* division = dynamic_cast<const ostrevan::parsers::CobolEnvironmentDivision*>(node);
  return division != nullptr ? division->to_dict() : Json(nullptr);
}

Json describe_paragraphs(const ostrevan::models::NodeList<ostrevan::models::CobolParagraph>& list) {
  Json paragraphs = Json::array();
  for (const auto& paragraph : list) {
    Json statements = Json::array();
    for (const auto& statement : paragraph->statements)
      statements.push_back(statement->class_name());
    paragraphs.push_back({{"name", paragraph->paragraph_name},
                          {"line", line_of(*paragraph)},
                          {"statements", statements}});
  }
  return paragraphs;
}

Json describe_procedure_division(const ostrevan::models::CobolDivision* division) {
  if (division == nullptr) return nullptr;
  Json out = Json::object();
  out["line"] = line_of(*division);
  if (division->metadata.contains("using")) out["using"] = division->metadata["using"];
  if (division->metadata.contains("returning")) out["returning"] = division->metadata["returning"];
  out["paragraphs"] = describe_paragraphs(division->paragraphs);
  Json sections = Json::array();
  for (const auto& section : division->sections()) {
    sections.push_back({{"name", section->section_name},
                        {"line", line_of(*section)},
                        {"paragraphs", describe_paragraphs(section->paragraphs)}});
  }
  out["sections"] = sections;
  return out;
}

// The flow graph summary with the entry, exit and unreachable procedures, the complexity summary
// and the recursion risks.
Json describe_flow(const ostrevan::models::CobolProgram& program) {
  namespace analysis = ostrevan::analysis;
  const auto flow = analysis::program_flow::ProgramFlowAnalyzer().analyze(program);
  Json graph = flow.to_dict();
  const auto complexity = analysis::complexity::ComplexityAnalyzer().analyze(program, &flow);
  const auto risks = analysis::recursion_risk::RecursionRiskAnalyzer().analyze(program, &flow);
  return {{"summary", graph["summary"]},
          {"entry_points", graph["entry_points"]},
          {"exit_points", graph["exit_points"]},
          {"unreachable_nodes", graph["unreachable_nodes"]},
          {"complexity", complexity.to_dict()["summary"]},
          {"recursion_risks", risks.to_dict()["risks"]}};
}

Json describe_program(const ostrevan::models::CobolProgram& program) {
  Json out = Json::object();
  out["program_name"] = optional_text(program.program_name);
  out["nested_in"] =
      program.metadata.contains("nested_in") ? program.metadata["nested_in"] : Json(nullptr);
  out["environment"] = describe_environment(program.environment_division.get());
  out["data_division"] = describe_data_division(program.data_division.get());
  out["procedure_division"] = describe_procedure_division(program.procedure_division.get());
  out["program_flow"] = describe_flow(program);
  out["dead_code"] = ostrevan::analysis::dead_code::DeadCodeAnalyzer().analyze(program).to_dict();
  out["unused_variables"] =
      ostrevan::analysis::unused_variables::UnusedVariableAnalyzer().analyze(program).to_dict();
  return out;
}

// The report for one parse; later analyses add their own keys.
Json describe_parse(const std::filesystem::path& file, const ostrevan::ParseResult& result) {
  Json out = Json::object();
  out["file"] = file.string();
  out["program_name"] = optional_text(result.program->program_name);
  Json programs = Json::array();
  for (const auto& program : result.programs)
    programs.push_back(describe_program(*program));
  out["programs"] = programs;
  Json skipped = Json::object();
  for (const auto& [verb, count] : result.statements_skipped)
    skipped[verb] = count;
  out["statements"] = {{"dispatched", result.statements_dispatched}, {"skipped", skipped}};
  Json warnings = Json::array();
  for (const auto& warning : result.warnings)
    warnings.push_back(warning.to_dict());
  out["warnings"] = warnings;
  Json errors = Json::array();
  for (const auto& error : result.errors)
    errors.push_back(error.to_dict());
  out["errors"] = errors;
  return out;
}

// Every "line" of the report (each object that has one: locations, paragraphs, sections,
// entries) becomes the line of the file it came from, with that file beside it and the line of
// the expanded text as "expanded_line".
void map_to_original_lines(Json& report, const ostrevan::preprocess::SourceLocationMap& map,
                           const std::filesystem::path& main_file) {
  std::vector<Json*> pending{&report};
  while (!pending.empty()) {
    Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      const auto line = value.find("line");
      if (line != value.end() && line->is_number_integer() && line->get<std::int64_t>() > 0) {
        const auto expanded = line->get<std::int64_t>();
        if (const auto origin = map.origin(static_cast<std::size_t>(expanded))) {
          value["line"] = origin->line;
          value["file"] = origin->file == "<main>" ? main_file.string() : origin->file;
          value["expanded_line"] = expanded;
        }
      }
    }
    if (value.is_structured()) {
      for (auto& child : value)
        pending.push_back(&child);
    }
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
    "usage: analyze [--profile[=STATS_FILE]] [--strict] [--free] [--encoding CODEC] "
    "[--max-file-size BYTES] FILE [COPYBOOK_DIR ...]";

// Reads the command line; absent (after printing the usage) when it is wrong.
std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--profile" || arg.starts_with("--profile=")) {
      arguments.profile = true;
      if (arg != "--profile") arguments.profile_output = std::string(arg.substr(10));
    } else if (arg == "--strict") {
      arguments.strict = true;
    } else if (arg == "--free") {
      arguments.free_format = true;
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

int analyze(const Arguments& arguments) {
  namespace pp = ostrevan::preprocess;
  ostrevan::ProfilerContext profiler(50, arguments.profile_output);
  if (arguments.profile) profiler.enter();
  if (const auto problem = main_file_problem(arguments.file, arguments.max_file_size))
    return fail("cannot read " + quoted(arguments.file) + ": " + *problem);
  for (const auto& dir : arguments.copybook_dirs) {
    if (const auto problem = folder_problem(dir))
      return fail("copybook folder " + quoted(dir) + ": " + *problem);
  }

  std::string source;
  std::vector<std::string> read_warnings;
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
  std::vector<ostrevan::core::Diagnostic> decoding;
  for (std::string& text : read_warnings) {
    decoding.push_back(ostrevan::core::Diagnostic::warning(
        ostrevan::core::DiagnosticCode::preprocess_warning, std::move(text)));
  }
  result.warnings.insert(result.warnings.begin(), decoding.begin(), decoding.end());
  Json report = describe_parse(arguments.file, result);
  map_to_original_lines(report, source_map, arguments.file);
  report["expansion"] = expansion.to_dict();
  if (arguments.profile) {
    try {
      profiler.exit();
    } catch (const std::exception& failure) {
      return fail(std::string("cannot write the profile: ") + failure.what());
    }
    report["profile"] = profiler.result->to_dict();
  }
  std::cout << ostrevan::core::json::dumps(report, 2) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
