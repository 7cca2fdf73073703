#include "ostrevan/models/statements_io.hpp"

#include <memory>
#include <string>
#include <unordered_map>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::models {

namespace {

// The name a record or file operand refers to: its first word, upper-cased ("REC OF F" is REC).
std::string reference_key(const std::string& text) {
  const std::size_t end = text.find_first_of(" (");
  return core::text::upper(text.substr(0, end));
}

struct FileRecords {
  // Upper-cased record name -> file name as written.
  std::unordered_map<std::string, std::string> file_of_record;
  // Upper-cased file name -> first record name as written.
  std::unordered_map<std::string, std::string> first_record_of_file;
};

FileRecords collect_file_records(const CobolProgram& program) {
  FileRecords out;
  const auto* division = dynamic_cast<const CobolDataDivision*>(program.data_division.get());
  if (division == nullptr || !division->file_section) return out;
  for (const NodePtr& child : division->file_section->children) {
    const auto* fd = dynamic_cast<const CobolFileDescription*>(child.get());
    if (fd == nullptr || fd->file_name.empty()) continue;
    for (const DataItemPtr& record : fd->records()) {
      if (!record || !record->name || record->name->empty()) continue;
      out.file_of_record.emplace(core::text::upper(*record->name), fd->file_name);
      out.first_record_of_file.emplace(core::text::upper(fd->file_name), *record->name);
    }
  }
  return out;
}

template <class Map>
std::optional<std::string> lookup(const Map& map, const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  const auto found = map.find(reference_key(*name));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::vector<Statement::Body> IOReadStatement::bodies() const {
  return present_bodies({{"at_end_clause", &at_end_clause},
                         {"not_at_end_clause", &not_at_end_clause},
                         {"invalid_key_clause", &invalid_key_clause},
                         {"not_invalid_key_clause", &not_invalid_key_clause}});
}

std::vector<Statement::Body> IOWriteStatement::bodies() const {
  return present_bodies({{"invalid_key_clause", &invalid_key_clause},
                         {"not_invalid_key_clause", &not_invalid_key_clause},
                         {"at_eop_clause", &at_eop_clause},
                         {"not_at_eop_clause", &not_at_eop_clause}});
}

std::vector<Statement::Body> IORewriteStatement::bodies() const {
  return present_bodies({{"invalid_key_clause", &invalid_key_clause},
                         {"not_invalid_key_clause", &not_invalid_key_clause}});
}

std::vector<Statement::Body> IODeleteStatement::bodies() const {
  return present_bodies({{"invalid_key_clause", &invalid_key_clause},
                         {"not_invalid_key_clause", &not_invalid_key_clause}});
}

std::vector<Statement::Body> IOStartStatement::bodies() const {
  return present_bodies({{"invalid_key_clause", &invalid_key_clause},
                         {"not_invalid_key_clause", &not_invalid_key_clause}});
}

std::vector<Statement::Body> ReturnStatement::bodies() const {
  return present_bodies(
      {{"at_end_clause", &at_end_clause}, {"not_at_end_clause", &not_at_end_clause}});
}

void resolve_file_records(const CobolProgram& program) {
  const FileRecords records = collect_file_records(program);
  if (records.file_of_record.empty()) return;
  for (const NodePtr& node : program.get_all_statements()) {
    ASTNode* raw = node.get();
    if (auto* write = dynamic_cast<IOWriteStatement*>(raw)) {
      if (!write->file_name) write->file_name = lookup(records.file_of_record, write->record_name);
    } else if (auto* rewrite = dynamic_cast<IORewriteStatement*>(raw)) {
      if (!rewrite->file_name)
        rewrite->file_name = lookup(records.file_of_record, rewrite->record_name);
    } else if (auto* read = dynamic_cast<IOReadStatement*>(raw)) {
      if (!read->record_name)
        read->record_name = lookup(records.first_record_of_file, read->file_name);
    } else if (auto* ret = dynamic_cast<ReturnStatement*>(raw)) {
      if (!ret->record_name)
        ret->record_name = lookup(records.first_record_of_file, ret->file_name);
    }
  }
}

}  // namespace ostrevan::models
