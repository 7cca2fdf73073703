// analyze [--profile[=STATS_FILE]] FILE [COPYBOOK_DIR ...]
//
// Inlines the COPY members found in the COPYBOOK_DIRs, parses the COBOL source file and prints
// what was found as JSON: every program with its ENVIRONMENT DIVISION, data items and PROCEDURE
// DIVISION outline, then the statement counts, the warnings and the errors, and the expansion
// statistics; with --profile, the profile of the whole run as "profile" (STATS_FILE receives the
// call statistics in callgrind format). Exits 0 when the source parsed (warnings allowed), 1 when
// the file cannot be read or its copybooks cannot be expanded, 2 on a wrong command line.
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/program.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "ostrevan/profiling.hpp"

namespace {

using Json = nlohmann::ordered_json;
using ostrevan::models::ASTNode;
using ostrevan::models::CobolDataItem;

struct Arguments {
  std::filesystem::path file;
  // Where COPY members are looked for.
  std::vector<std::filesystem::path> copybook_dirs;
  bool profile = false;
  std::optional<std::string> profile_output;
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

Json describe_program(const ostrevan::models::CobolProgram& program) {
  Json out = Json::object();
  out["program_name"] = optional_text(program.program_name);
  out["nested_in"] =
      program.metadata.contains("nested_in") ? program.metadata["nested_in"] : Json(nullptr);
  out["environment"] = describe_environment(program.environment_division.get());
  out["data_division"] = describe_data_division(program.data_division.get());
  out["procedure_division"] = describe_procedure_division(program.procedure_division.get());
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
  out["warnings"] = result.warnings;
  Json errors = Json::array();
  for (const auto& error : result.errors)
    errors.push_back(error.to_dict());
  out["errors"] = errors;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--profile" || argument.starts_with("--profile=")) {
      arguments.profile = true;
      if (argument != "--profile") arguments.profile_output = argument.substr(10);
    } else if (arguments.file.empty()) {
      arguments.file = argument;
    } else {
      arguments.copybook_dirs.emplace_back(argument);
    }
  }
  if (arguments.file.empty()) {
    std::cerr << "usage: analyze [--profile[=STATS_FILE]] FILE [COPYBOOK_DIR ...]\n";
    return 2;
  }
  ostrevan::ProfilerContext profiler(50, arguments.profile_output);
  if (arguments.profile) profiler.enter();

  std::string source;
  std::vector<std::string> read_warnings;
  try {
    std::error_code error;
    if (!std::filesystem::exists(arguments.file, error)) throw std::runtime_error("no such file");
    if (!std::filesystem::is_regular_file(arguments.file, error))
      throw std::runtime_error("not a regular file");
    ostrevan::preprocess::ReadOptions read_options;
    read_options.warnings = &read_warnings;
    source =
        ostrevan::preprocess::read_file_with_encoding(arguments.file, std::nullopt, read_options);
  } catch (const std::exception& failure) {
    std::cerr << "analyze: cannot read " << arguments.file.string() << ": " << failure.what()
              << "\n";
    return 1;
  }

  // Copybooks are inlined first; a member that cannot be expanded stops the analysis.
  std::vector<std::string> copybook_dirs;
  for (const auto& dir : arguments.copybook_dirs)
    copybook_dirs.push_back(dir.string());
  ostrevan::preprocess::ExpansionStatistics expansion;
  ostrevan::ParseResult result;
  try {
    result = ostrevan::preprocess::parse_cobol_with_expansion(
        source, arguments.file.string(), copybook_dirs, {.statistics = &expansion});
  } catch (const ostrevan::core::exceptions::PreprocessError& failure) {
    std::cerr << "analyze: cannot expand the copybooks of " << arguments.file.string() << ": "
              << failure.what() << "\n";
    return 1;
  }
  result.warnings.insert(result.warnings.begin(), read_warnings.begin(), read_warnings.end());
  Json report = describe_parse(arguments.file, result);
  report["expansion"] = expansion.to_dict();
  if (arguments.profile) {
    try {
      profiler.exit();
    } catch (const std::exception& failure) {
      std::cerr << "analyze: cannot write the profile: " << failure.what() << "\n";
      return 1;
    }
    report["profile"] = profiler.result->to_dict();
  }
  std::cout << ostrevan::core::json::dumps(report, 2) << "\n";
  return 0;
}
