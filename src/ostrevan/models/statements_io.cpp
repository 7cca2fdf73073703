/*
 * Lists the optional clause bodies of file statements and links those statements to the FILE
 * SECTION. The linking first builds two name maps from the file descriptions, then walks the
 * statement tree of the procedure division and fills in whichever of file or record name is
 * absent. It needs a finished program, with both the data division and the statements in place.
 */
#include "ostrevan/models/statements_io.hpp"

#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::models {

namespace {

// The name a record or file operand refers to: its first word, upper-cased ("REC OF F" is REC).
std::string reference_key(const std::string& text) {
  // Cuts at the first blank or parenthesis, so "Rec-A(1)" gives "REC-A". With neither present, end
  // is npos and substr keeps the whole text.
  const std::size_t end = text.find_first_of(" (");
  return core::text::upper(text.substr(0, end));
}

// The maps run in opposite directions: WRITE and REWRITE name a record and need its file, READ and
// RETURN name a file and need a record.
struct FileRecords {
  // Upper-cased record name -> file name as written.
  std::unordered_map<std::string, std::string> file_of_record;
  // Upper-cased file name -> first record name as written.
  std::unordered_map<std::string, std::string> first_record_of_file;
};

// For a file F1 with records R1 and R2, the result maps R1 and R2 to F1, and F1 to R1 alone.
FileRecords collect_file_records(const CobolProgram& program) {
  FileRecords out;
  // The cast also yields null when there is no data division, so one test covers both cases.
  const auto* division = dynamic_cast<const CobolDataDivision*>(program.data_division.get());
  if (division == nullptr || !division->file_section) return out;
  for (const NodePtr& child : division->file_section->children) {
    const auto* fd = dynamic_cast<const CobolFileDescription*>(child.get());
    if (fd == nullptr || fd->file_name.empty()) continue;
    for (const DataItemPtr& record : fd->records()) {
      // Unnamed records are passed over, so the first record of a file here means its first named
      // one.
      if (!record || !record->name || record->name->empty()) continue;
      // emplace leaves an existing key untouched, which is what makes the first description win in
      // both maps; assigning with [] would make the last one win.
      out.file_of_record.emplace(core::text::upper(*record->name), fd->file_name);
      out.first_record_of_file.emplace(core::text::upper(fd->file_name), *record->name);
    }
  }
  return out;
}

// An absent or empty name and a name not in the map all give nullopt, so callers can assign the
// result directly and the member just stays absent.
template <class Map>
std::optional<std::string> lookup(const Map& map, const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  const auto found = map.find(reference_key(*name));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Passes the addresses of the optionals, not of the lists inside, because any of these clauses may
// be absent.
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

// The program is const, yet its statement nodes are modified: they are reached through owning
// pointers, whose constness does not extend to the node.
void resolve_file_records(const CobolProgram& program) {
  const FileRecords records = collect_file_records(program);
  // Both maps are filled in the same loop step, so if this one is empty the other is too and there
  // is nothing to look up.
  if (records.file_of_record.empty() || !program.procedure_division) return;
  // Every nested statement is a child of its statement, so a walk over the children reaches
  // them all; the classes are told by exact type, which costs less than a cast per class.
  std::vector<ASTNode*> stack;
  for (const auto& paragraph : program.procedure_division->paragraphs) {
    for (const auto& statement : paragraph->statements)
      stack.push_back(statement.get());
  }
  // Paragraphs inside sections are held apart from the division's own list, so they need a second
  // pass to seed the stack.
  for (const auto& section : program.procedure_division->sections()) {
    for (const auto& paragraph : section->paragraphs) {
      for (const auto& statement : paragraph->statements)
        stack.push_back(statement.get());
    }
  }
  while (!stack.empty()) {
    ASTNode* node = stack.back();
    stack.pop_back();
    // Must come before the children are read and before typeid, which throws std::bad_typeid on a
    // dereferenced null pointer.
    if (node == nullptr) continue;
    // Children are pushed whatever the node's type, so a WRITE inside an IF or a READ clause is
    // reached too. Visiting order does not matter, as each node is resolved from the maps alone.
    for (const NodePtr& child : node->children)
      stack.push_back(child.get());
    // The exact match is what makes the static_casts below valid; a class derived from one of
    // these would be passed over.
    const std::type_info& type = typeid(*node);
    if (type == typeid(IOWriteStatement)) {
      auto& write = static_cast<IOWriteStatement&>(*node);
      // Only an absent name is filled, so a value already set is kept and a second run changes
      // nothing that the first one resolved.
      if (!write.file_name) write.file_name = lookup(records.file_of_record, write.record_name);
    } else if (type == typeid(IORewriteStatement)) {
      auto& rewrite = static_cast<IORewriteStatement&>(*node);
      if (!rewrite.file_name)
        rewrite.file_name = lookup(records.file_of_record, rewrite.record_name);
    } else if (type == typeid(IOReadStatement)) {
      // Here the file name is the key and the record the result, the reverse of WRITE and REWRITE.
      auto& read = static_cast<IOReadStatement&>(*node);
      if (!read.record_name)
        read.record_name = lookup(records.first_record_of_file, read.file_name);
    } else if (type == typeid(ReturnStatement)) {
      auto& ret = static_cast<ReturnStatement&>(*node);
      if (!ret.record_name) ret.record_name = lookup(records.first_record_of_file, ret.file_name);
    }
  }
}

}  // namespace ostrevan::models
