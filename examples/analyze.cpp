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
// it is made, so a failure while writing it leaves it cut short.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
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

#include "analyze_inventory.hpp"
#include "heap_pages.hpp"
#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/orvendal/orvendal.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "ostrevan/analysis/ylmaret.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/json_writer.hpp"
#include "ostrevan/core/memtrace.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statement_tree.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/program.hpp"
#include "ostrevan/preprocess/file_reading.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "ostrevan/profiling.hpp"

namespace {

namespace analysis = ostrevan::analysis;
namespace json = ostrevan::core::json;
namespace pp = ostrevan::preprocess;
using Json = json::Value;
using ostrevan::models::ASTNode;
using ostrevan::models::CobolDataItem;
using ostrevan::models::CobolProgram;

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

// Writes the report as it is made. Every object of it that has a positive "line" (locations,
// paragraphs, sections, entries) gets the line of the file it came from, that file beside it
// and the line of the expanded text as "expanded_line".
class Report {
 public:
  // Where a line of the expanded text came from.
  struct Origin {
    std::int64_t line;
    const std::string* file;
    std::int64_t expanded_line;
  };

  Report(json::Writer& out, const pp::SourceLocationMap& map,
         const std::filesystem::path& main_file)
      : out(out), map_(map), main_file_(main_file.string()) {}

  // A finished value, its lines mapped.
  void write(Json value) {
    map_lines(value);
    out.value(value);
  }
  // The same without a copy when nothing in `value` has a line to map.
  void write_borrowed(const Json& value) {
    if (has_line(value))
      write(value);
    else
      out.value(value);
  }
  void write_text(const std::optional<std::string>& text) {
    if (text)
      out.string(*text);
    else
      out.null();
  }
  // A diagnostic of the parse is placed in the expanded text and mapped like the other
  // locations; the expansion's own diagnostics name their file and line as written already
  // ("<main>" being the main file).
  void write_diagnostic(const ostrevan::core::Diagnostic& diagnostic) {
    Json value = diagnostic.to_dict();
    if (!ostrevan::core::locates_in_file_as_written(diagnostic.code))
      map_lines(value);
    else if (diagnostic.file == "<main>")
      value["file"] = main_file_;
    out.value(value);
  }
  // The "line" member of a streamed object; pass what it returns to close() at the object's end.
  std::optional<Origin> line(const ASTNode& node) {
    return line(node.location ? std::optional<std::int64_t>(node.location->line) : std::nullopt);
  }
  std::optional<Origin> line(std::optional<std::int64_t> expanded) {
    out.key("line");
    if (!expanded) {
      out.null();
      return std::nullopt;
    }
    const std::optional<Origin> origin = origin_of(*expanded);
    out.integer(origin ? origin->line : *expanded);
    return origin;
  }
  // {"line", "column"} with the line's origin, or null.
  void write_location(const std::optional<ostrevan::core::SourceLocation>& location) {
    if (!location) return out.null();
    out.begin_object();
    const auto origin = line(location->line);
    out.key("column");
    out.integer(location->column);
    close(origin);
  }
  void close(const std::optional<Origin>& origin) {
    if (origin) {
      out.key("file");
      out.string(*origin->file);
      out.key("expanded_line");
      out.integer(origin->expanded_line);
    }
    out.end();
  }

  json::Writer& out;
  // Paragraphs give their statements with their members (describe_statements).
  bool tree = false;

 private:
  std::optional<Origin> origin_of(std::int64_t expanded) const {
    if (expanded <= 0) return std::nullopt;
    const std::optional<pp::LineRef> ref = map_.line_ref(static_cast<std::size_t>(expanded));
    if (!ref) return std::nullopt;
    const std::string& file = map_.files().at(static_cast<std::size_t>(ref->file));
    return Origin{ref->line, file == "<main>" ? &main_file_ : &file, expanded};
  }

  // Whether an object in `root` has an integer "line".
  static bool has_line(const Json& root) {
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
      const Json& value = *pending.back();
      pending.pop_back();
      if (value.is_object()) {
        const auto line = value.find("line");
        if (line != value.end() && line->is_number_integer()) return true;
      }
      if (value.is_structured()) {
        for (const auto& child : value)
          pending.push_back(&child);
      }
    }
    return false;
  }

  void map_lines(Json& root) const {
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
      Json& value = *pending.back();
      pending.pop_back();
      if (value.is_object()) {
        const auto line = value.find("line");
        if (line != value.end() && line->is_number_integer()) {
          if (const auto origin = origin_of(line->get<std::int64_t>())) {
            value["line"] = origin->line;
            value["file"] = *origin->file;
            value["expanded_line"] = origin->expanded_line;
          }
        }
      }
      if (value.is_structured()) {
        for (auto& child : value)
          pending.push_back(&child);
      }
    }
  }

  const pp::SourceLocationMap& map_;
  std::string main_file_;
};

// What a section of a program's report is made from. The analyses that several sections read
// are made once, on first use.
class ProgramInput {
 public:
  ProgramInput(const CobolProgram& program, const ostrevan::ParseResult& parse)
      : program(program), parse(parse) {}

  const analysis::program_flow::ProgramFlowReport& flow() const {
    return once(flow_,
                [&] { return analysis::program_flow::ProgramFlowAnalyzer().analyze(program); });
  }
  const analysis::dead_code::DeadCodeResult& dead_code() const {
    return once(dead_code_,
                [&] { return analysis::dead_code::DeadCodeAnalyzer().analyze(program, &flow()); });
  }
  const analysis::unused_variables::UnusedVariableResult& unused_variables() const {
    return once(unused_variables_, [&] {
      return analysis::unused_variables::UnusedVariableAnalyzer().analyze(program);
    });
  }
  const analysis::complexity::ComplexityReport& complexity() const {
    return once(complexity_, [&] {
      return analysis::complexity::ComplexityAnalyzer().analyze(program, &flow());
    });
  }
  const analysis::recursion_risk::RecursionRiskReport& recursion_risk() const {
    return once(recursion_risk_, [&] {
      return analysis::recursion_risk::RecursionRiskAnalyzer().analyze(program, &flow());
    });
  }
  const analysis::redundancy::RedundancyReport& redundancy() const {
    return once(redundancy_, [&] {
      return analysis::redundancy::RedundancyAnalyzer().analyze(program, dead_code(),
                                                                unused_variables());
    });
  }

  // Frees the analyses made so far; one asked for again is made anew.
  void release() const {
    redundancy_.reset();
    recursion_risk_.reset();
    complexity_.reset();
    unused_variables_.reset();
    dead_code_.reset();
    flow_.reset();
  }

  const CobolProgram& program;
  const ostrevan::ParseResult& parse;

 private:
  template <typename Result, typename Make>
  static const Result& once(std::optional<Result>& slot, Make make) {
    if (!slot) slot.emplace(make());
    return *slot;
  }

  mutable std::optional<analysis::program_flow::ProgramFlowReport> flow_;
  mutable std::optional<analysis::dead_code::DeadCodeResult> dead_code_;
  mutable std::optional<analysis::unused_variables::UnusedVariableResult> unused_variables_;
  mutable std::optional<analysis::complexity::ComplexityReport> complexity_;
  mutable std::optional<analysis::recursion_risk::RecursionRiskReport> recursion_risk_;
  mutable std::optional<analysis::redundancy::RedundancyReport> redundancy_;
};

// An entry and its subordinates; an explicit stack, however deep the entries nest.
void write_item(Report& report, const CobolDataItem& root) {
  json::Writer& out = report.out;
  struct Frame {
    const CobolDataItem* item;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  const auto open = [&](const CobolDataItem& item) {
    out.begin_object();
    out.key("level");
    out.integer(item.level);
    out.key("name");
    report.write_text(item.name);
    out.key("picture");
    if (item.picture_clause)
      out.string(item.picture_clause->pattern);
    else
      out.null();
    out.key("usage");
    out.string(item.usage);
    out.key("value");
    report.write_text(item.value_clause);
    if (!item.children.empty()) {
      out.key("children");
      out.begin_array();
    }
    stack.push_back({&item});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& children = top.item->children;
    if (top.next < children.size()) {
      const ASTNode& child = *children[top.next++];
      if (const auto* data = dynamic_cast<const CobolDataItem*>(&child)) {
        open(*data);
      } else {
        out.begin_object();
        out.key("node_type");
        out.string(child.class_name());
        out.end();
      }
      continue;
    }
    if (!children.empty()) out.end();
    out.end();
    stack.pop_back();
  }
}

void write_entry(Report& report, const ASTNode& node) {
  json::Writer& out = report.out;
  if (const auto* item = dynamic_cast<const CobolDataItem*>(&node))
    return write_item(report, *item);
  out.begin_object();
  if (const auto* fd = dynamic_cast<const ostrevan::models::CobolFileDescription*>(&node)) {
    out.key("descriptor");
    out.string(fd->descriptor);
    out.key("file_name");
    out.string(fd->file_name);
    out.key("records");
    out.begin_array();
    for (const auto& record : fd->records())
      write_item(report, *record);
    out.end();
    out.end();
    return;
  }
  if (const auto* sql = dynamic_cast<const ostrevan::models::ExecSQLStatement*>(&node)) {
    out.key("exec_sql");
    out.string(sql->sql_text);
  } else {
    out.key("node_type");
    out.string(node.class_name());
  }
  report.close(report.line(node));
}

void write_paragraphs(Report& report,
                      const ostrevan::models::NodeList<ostrevan::models::CobolParagraph>& list) {
  json::Writer& out = report.out;
  out.begin_array();
  for (const auto& paragraph : list) {
    out.begin_object();
    out.key("name");
    out.string(paragraph->paragraph_name);
    const auto origin = report.line(*paragraph);
    out.key("statements");
    if (report.tree) {
      report.write(ostrevan::models::describe_statements(paragraph->statements));
    } else {
      out.begin_array();
      for (const auto& statement : paragraph->statements)
        out.string(statement->class_name());
      out.end();
    }
    report.close(origin);
  }
  out.end();
}

// ---------------------------------------------------------------------------------------------
// Sections of a program's report: each writes the value of one key.

void program_name(Report& report, const ProgramInput& input) {
  report.write_text(input.program.program_name);
}

void nested_in(Report& report, const ProgramInput& input) {
  const Json& metadata = input.program.metadata;
  report.write(metadata.contains("nested_in") ? metadata["nested_in"] : Json(nullptr));
}

void environment(Report& report, const ProgramInput& input) {
  const auto* division = dynamic_cast<const ostrevan::parsers::CobolEnvironmentDivision*>(
      input.program.environment_division.get());
  report.write(division != nullptr ? division->to_dict() : Json(nullptr));
}

void data_division(Report& report, const ProgramInput& input) {
  json::Writer& out = report.out;
  const auto* division =
      dynamic_cast<const ostrevan::models::CobolDataDivision*>(input.program.data_division.get());
  if (division == nullptr) return out.null();
  out.begin_array();
  for (const auto& section : division->sections()) {
    out.begin_object();
    out.key("section");
    out.string(section->section_name);
    out.key("entries");
    out.begin_array();
    for (const auto& entry : section->children)
      write_entry(report, *entry);
    out.end();
    out.end();
  }
  out.end();
}

void procedure_division(Report& report, const ProgramInput& input) {
  json::Writer& out = report.out;
  const ostrevan::models::CobolDivision* division = input.program.procedure_division.get();
  if (division == nullptr) return out.null();
  out.begin_object();
  const auto origin = report.line(*division);
  for (const char* key : {"using", "returning"}) {
    if (!division->metadata.contains(key)) continue;
    out.key(key);
    report.write(division->metadata[key]);
  }
  out.key("paragraphs");
  write_paragraphs(report, division->paragraphs);
  out.key("sections");
  out.begin_array();
  for (const auto& section : division->sections()) {
    out.begin_object();
    out.key("name");
    out.string(section->section_name);
    const auto section_origin = report.line(*section);
    out.key("paragraphs");
    write_paragraphs(report, section->paragraphs);
    report.close(section_origin);
  }
  out.end();
  report.close(origin);
}

// [item.to_dict(), ...] (or each item as `write_item` writes it), one item at a time.
template <typename Items, typename WriteItem>
void write_items(Report& report, const Items& items, WriteItem write_item) {
  report.out.begin_array();
  for (const auto& item : items)
    write_item(report, item);
  report.out.end();
}
template <typename Items>
void write_items(Report& report, const Items& items) {
  write_items(report, items, [](Report& into, const auto& item) { into.write(item.to_dict()); });
}

// {count keys..., list_key: [item, ...]}.
template <typename Items, typename WriteItem>
void write_listing(Report& report,
                   std::initializer_list<std::pair<std::string_view, std::int64_t>> counts,
                   std::string_view list_key, const Items& items, WriteItem write_item) {
  json::Writer& out = report.out;
  out.begin_object();
  for (const auto& [key, count] : counts) {
    out.key(key);
    out.integer(count);
  }
  out.key(list_key);
  write_items(report, items, write_item);
  out.end();
}

// The flow graph summary with the entry, exit and unreachable procedures, the complexity summary
// and the recursion risks.
void program_flow(Report& report, const ProgramInput& input) {
  const auto& flow = input.flow();
  json::Writer& out = report.out;
  const auto write_names = [&](std::string_view key, const auto& names) {
    out.key(key);
    out.begin_array();
    for (const std::string& name : names)
      out.string(name);
    out.end();
  };
  out.begin_object();
  out.key("summary");
  report.write(flow.summary());
  write_names("entry_points", flow.entry_points);
  write_names("exit_points", flow.exit_points);
  write_names("unreachable_nodes", flow.unreachable_nodes);
  out.key("complexity");
  report.write(input.complexity().summary());
  out.key("recursion_risks");
  write_items(report, input.recursion_risk().risks);
  out.end();
}

// The items below are written member by member, in the order and form of their to_dict().

void write_dead_item(Report& report, const analysis::dead_code::DeadCodeItem& item) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("name");
  out.string(item.name);
  out.key("type");
  out.string(item.procedure_type);
  out.key("location");
  report.write_location(item.location);
  out.key("reason");
  out.string("unreferenced");
  out.end();
}

void write_unused_item(Report& report, const analysis::unused_variables::UnusedVariableItem& item) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("name");
  out.string(item.name);
  out.key("level");
  out.integer(item.level);
  out.key("section");
  out.string(item.section);
  out.key("location");
  report.write_location(item.location);
  out.end();
}

void write_operation(Report& report, const analysis::kastrel::IOOperation& operation) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("category");
  out.string(operation.category);
  out.key("operation");
  out.string(operation.operation);
  out.key("direction");
  out.string(operation.direction);
  out.key("variables");
  out.begin_array();
  for (const std::string& variable : operation.variables)
    out.string(variable);
  out.end();
  out.key("target");
  report.write_text(operation.target);
  const auto origin = report.line(operation.line);
  out.key("details");
  report.write_borrowed(operation.details);
  report.close(origin);
}

void write_clone_group(Report& report, const analysis::redundancy::CloneGroup& group) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("clone_type");
  out.string(group.clone_type);
  out.key("statement_count");
  out.integer(group.statement_count);
  out.key("members");
  out.begin_array();
  for (const auto& member : group.members) {
    out.begin_object();
    out.key("name");
    out.string(member.name);
    out.key("location");
    report.write_location(member.location);
    out.end();
  }
  out.end();
  out.end();
}

void dead_code(Report& report, const ProgramInput& input) {
  const auto& result = input.dead_code();
  write_listing(report,
                {{"total_procedures", result.total_procedures},
                 {"dead_count", static_cast<std::int64_t>(result.dead_items.size())}},
                "dead_items", result.dead_items, write_dead_item);
}

void unused_variables(Report& report, const ProgramInput& input) {
  const auto& result = input.unused_variables();
  write_listing(report,
                {{"total_variables", result.total_variables},
                 {"unused_count", static_cast<std::int64_t>(result.unused_items.size())}},
                "unused_items", result.unused_items, write_unused_item);
}

// The clone groups with the redundancy summary (dead and unused counts and ratios).
void redundancy(Report& report, const ProgramInput& input) {
  const auto& result = input.redundancy();
  json::Writer& out = report.out;
  out.begin_object();
  out.key("clone_groups");
  write_items(report, result.clone_groups, write_clone_group);
  out.key("summary");
  report.write(result.summary_to_dict());
  out.end();
}

void ims_dli(Report& report, const ProgramInput& input) {
  report.write(analyze_inventory::describe_ims(input.program));
}

void sql_host_variables(Report& report, const ProgramInput& input) {
  report.write(analyze_inventory::describe_host_variables(input.program));
}

// The debt score with its grade, components and worst procedures.
void debt(Report& report, const ProgramInput& input) {
  report.write(ostrevan::analysis::orvendal::OrvendalAnalyzer()
                   .analyze(input.program, {.flow_report = &input.flow(),
                                            .complexity_report = &input.complexity(),
                                            .redundancy_report = &input.redundancy(),
                                            .recursion_report = &input.recursion_risk()})
                   .to_dict());
}

// The I/O operation log's summary and operations, written one operation at a time.
void io_log(Report& report, const ProgramInput& input) {
  const auto log = analysis::kastrel::Kastrel().analyze(input.program);
  json::Writer& out = report.out;
  out.begin_object();
  out.key("summary");
  report.write(log.summary_to_dict());
  out.key("operations");
  write_items(report, log.operations, write_operation);
  out.end();
}

void dynamic_calls(Report& report, const ProgramInput& input) {
  report.write(analyze_inventory::describe_dynamic_calls(input.program));
}

using ProgramSection = void (*)(Report&, const ProgramInput&);

// The keys of a program's report in order. A new analysis adds its section function above and
// one row here.
constexpr std::pair<std::string_view, ProgramSection> kProgramSections[] = {
    {"program_name", program_name},
    {"nested_in", nested_in},
    {"environment", environment},
    {"data_division", data_division},
    {"procedure_division", procedure_division},
    {"program_flow", program_flow},
    {"dead_code", dead_code},
    {"unused_variables", unused_variables},
    {"redundancy", redundancy},
    {"ims_dli", ims_dli},
    {"sql_host_variables", sql_host_variables},
    {"debt", debt},
    {"io_log", io_log},
    {"dynamic_calls", dynamic_calls},
};

// No section after this one reads the analyses the sections share: they are freed after it, so
// that the later sections do not run on top of them.
constexpr std::string_view kLastSharedReader = "debt";

// ---------------------------------------------------------------------------------------------

// The report for one parse, but for the expansion statistics and the profile.
void write_parse(Report& report, const std::filesystem::path& file,
                 const ostrevan::ParseResult& result) {
  json::Writer& out = report.out;
  out.key("file");
  out.string(file.string());
  out.key("program_name");
  report.write_text(result.program->program_name);
  out.key("programs");
  out.begin_array();
  for (const auto& program : result.programs) {
    const ProgramInput input{*program, result};
    out.begin_object();
    for (const auto& [key, section] : kProgramSections) {
      out.key(key);
      section(report, input);
      if (key == kLastSharedReader) input.release();
    }
    out.end();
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
  // The flow graph and the I/O log read the possible values of the dynamic CALLs.
  for (const auto& program : result.programs)
    ostrevan::analysis::ylmaret::DynamicCallAnalyzer().analyze(*program);
  // With --profile the report is held back until the profile is written, so that a profile
  // that cannot be written leaves nothing on standard output.
  std::ostringstream held;
  std::ostream& sink = arguments.profile ? static_cast<std::ostream&>(held) : std::cout;
  json::Writer out(sink, 2);
  Report report(out, source_map, arguments.file);
  report.tree = arguments.tree;
  out.begin_object();
  write_parse(report, arguments.file, result);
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

// The analysis of a file takes about ten times its size at its peak: that much heap is asked for
// on huge pages up front.
void reserve_heap_for(const Arguments& arguments) {
  constexpr std::uintmax_t kPeakPerSourceByte = 12;
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(arguments.file, failure);
  if (failure || size == 0 || size > static_cast<std::uintmax_t>(arguments.max_file_size)) return;
  if (size > std::numeric_limits<std::size_t>::max() / kPeakPerSourceByte) return;
  ostrevan::examples::reserve_huge_page_heap(static_cast<std::size_t>(size * kPeakPerSourceByte));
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
  // Memory freed along the way (the tokens once parsed, each analysis once written) is kept for
  // what comes next instead of going back to the kernel and coming again as fresh pages.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  const std::optional<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) return 2;
  reserve_heap_for(*arguments);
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
