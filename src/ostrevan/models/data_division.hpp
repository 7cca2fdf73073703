#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/data_items.hpp"

namespace ostrevan::models {

// One section of the DATA DIVISION. Its children are its entries in source order: level-01 and
// level-77 items (with their subordinates), FD and SD entries, EXEC SQL blocks.
class CobolDataSection : public ASTNode {
 public:
  CobolDataSection(std::string name, std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location), section_name(std::move(name)) {}
  std::string_view class_name() const override { return "CobolDataSection"; }

  // The data items among the children.
  std::vector<DataItemPtr> items() const;

  // Upper-cased, without the word SECTION: "FILE", "WORKING-STORAGE", "LOCAL-STORAGE",
  // "LINKAGE", or another section's name.
  std::string section_name;
};
using DataSectionPtr = std::shared_ptr<CobolDataSection>;

// One clause of a file description entry, e.g. {"RECORD", "RECORD CONTAINS 80 CHARACTERS"}.
struct FileDescriptionClause {
  // The clause's first keyword, upper-cased.
  std::string keyword;
  // The clause's words as written, joined by one blank.
  std::string text;

  friend bool operator==(const FileDescriptionClause&, const FileDescriptionClause&) = default;
};

// An FD or SD entry of the FILE SECTION; its children are its record descriptions.
class CobolFileDescription : public ASTNode {
 public:
  CobolFileDescription(std::string descriptor, std::string file_name,
                       std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location), descriptor(std::move(descriptor)), file_name(std::move(file_name)) {}
  std::string_view class_name() const override { return "CobolFileDescription"; }

  // The record descriptions among the children.
  std::vector<DataItemPtr> records() const;

  // "FD" or "SD" (RD and CD are kept as written too).
  std::string descriptor;
  // As written; empty when the entry names no file.
  std::string file_name;
  // Every clause in source order.
  std::vector<FileDescriptionClause> clauses;
  // RECORDING MODE IS F, V, U or S, upper-cased.
  std::optional<std::string> recording_mode;
  bool is_external = false;
  bool is_global = false;
};
using FileDescriptionPtr = std::shared_ptr<CobolFileDescription>;

// The DATA DIVISION. Its children are its sections in source order; the four standard
// sections are also reachable by name. A section written twice is one node holding the entries
// of both.
class CobolDataDivision : public ASTNode {
 public:
  explicit CobolDataDivision(std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location) {}
  std::string_view class_name() const override { return "CobolDataDivision"; }

  // The section of that upper-cased name, or null.
  DataSectionPtr section(std::string_view section_name) const;
  // The sections in source order.
  std::vector<DataSectionPtr> sections() const;

  std::string name = "DATA";
  DataSectionPtr file_section;
  DataSectionPtr working_storage_section;
  DataSectionPtr local_storage_section;
  DataSectionPtr linkage_section;
};
using DataDivisionPtr = std::shared_ptr<CobolDataDivision>;

}  // namespace ostrevan::models
