/*
 * Flattens the DATA DIVISION into a list of entries linked to their parents by index, gathers the
 * names the program refers to in one NameSet, and then settles for each entry whether a use
 * reaches it. The set must be complete before the first lookup, since a clause or statement may
 * refer to an entry listed anywhere. Uses then travel over the list in two passes, up to the
 * groups and down to the subordinates; both rely on parents standing before their children.
 * Entries point into the tree, so it must outlive the call, while the result holds its own copies.
 */
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "ostrevan/analysis/unused_variables/name_uses.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/parsers/program.hpp"

namespace ostrevan::analysis::unused_variables {

namespace {

using models::ASTNode;
using models::CobolDataItem;

// One data description entry, FILLER included (it passes uses between its groups and
// subordinates), in DATA DIVISION order.
struct Entry {
  const CobolDataItem* item;
  const std::string* section;
  // Position of the entry's parent entry; npos at the top of a section or record.
  std::size_t parent;
  // A record of an FD or SD entry: the file's name.
  const std::string* file_name;
  bool direct = false;
  // Kept apart from `direct`, because the downward pass must not start from it: with A holding B
  // and C, a use of B marks A here but does not reach C.
  bool below_direct = false;
};

// Entries that fail this test are neither counted nor reported, yet they stay in the list as links
// of the parent chain.
bool counts(const CobolDataItem& item) {
  if (item.is_filler || !item.name) return false;
  const std::string_view name = core::text::strip(*item.name);
  return !name.empty() && !core::text::equals_ascii_upper(name, "FILLER");
}

// The names an entry's own clauses refer to.
void add_clause_names(const CobolDataItem& item, NameSet& names) {
  if (item.redefines) add_words(*item.redefines, names);
  if (item.renames) add_words(*item.renames, names);
  if (item.renames_thru) add_words(*item.renames_thru, names);
  if (item.occurs) {
    if (item.occurs->depending_on) add_words(*item.occurs->depending_on, names);
    for (const models::OccursKey& key : item.occurs->keys) {
      for (const std::string& name : key.names)
        add_words(name, names);
    }
  }
}

// Walks the DATA DIVISION once: lists its entries and gathers the names its clauses, FD
// clauses and EXEC SQL blocks refer to.
std::vector<Entry> list_entries(const models::CobolDataDivision& division, NameSet& names) {
  // A node still to be visited, with what it inherits: its section, the index of the nearest entry
  // above it and the file whose record it may be.
  struct Task {
    const ASTNode* node;
    const std::string* section;
    std::size_t parent;
    const std::string* file_name;
  };
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<Entry> entries;
  std::vector<Task> work;
  for (const models::DataSectionPtr& section : division.sections()) {
    if (!section) continue;
    // Pushed in reverse, so that the stack hands the children back in source order.
    for (auto it = section->children.rbegin(); it != section->children.rend(); ++it)
      work.push_back({it->get(), &section->section_name, none, nullptr});
    while (!work.empty()) {
      const Task task = work.back();
      work.pop_back();
      if (task.node == nullptr) continue;
      std::size_t parent = task.parent;
      const std::string* file_name = task.file_name;
      if (const auto* item = models::node_cast<CobolDataItem>(task.node)) {
        add_clause_names(*item, names);
        // The index is read before the push, so it is the entry's own position, which its children
        // receive as their parent. For 01 A with 05 B below it, A gets index 0 and parent npos, B
        // gets index 1 and parent 0.
        parent = entries.size();
        entries.push_back({item, task.section, task.parent, task.file_name});
        // Only the records right below a file description carry its name; deeper entries get the
        // use from their record in the downward pass.
        file_name = nullptr;
      } else if (const auto* fd = models::node_cast<models::CobolFileDescription>(task.node)) {
        for (const models::FileDescriptionClause& clause : fd->clauses)
          add_words(clause.text, names);
        // Handed to the records but not added to `names`: otherwise a description would make its
        // own file count as referred to.
        file_name = &fd->file_name;
      } else {
        add_statement_names(*task.node, names);
      }
      for (auto it = task.node->children.rbegin(); it != task.node->children.rend(); ++it)
        work.push_back({it->get(), task.section, parent, file_name});
    }
  }
  return entries;
}

// String values count at any depth of arrays and objects; object keys, numbers and booleans add
// nothing.
void add_json_words(const nlohmann::ordered_json& value, NameSet& names) {
  std::vector<const nlohmann::ordered_json*> work{&value};
  while (!work.empty()) {
    const nlohmann::ordered_json* current = work.back();
    work.pop_back();
    if (current->is_string()) {
      add_words(current->get_ref<const std::string&>(), names);
    } else if (current->is_structured()) {
      for (const auto& element : *current)
        work.push_back(&element);
    }
  }
}

void add_file_control_names(const ASTNode* environment, NameSet& names) {
  const auto* division = models::node_cast<parsers::CobolEnvironmentDivision>(environment);
  if (division == nullptr || !division->content.input_output) return;
  for (const parsers::divisions::SelectEntry& select :
       division->content.input_output->select_statements) {
    for (const std::string& name : select.assign_to)
      add_words(name, names);
    for (const std::optional<std::string>* text :
         {&select.record_key, &select.relative_key, &select.file_status, &select.vsam_return_code,
          &select.padding_character}) {
      if (*text) add_words(**text, names);
    }
    for (const parsers::divisions::AlternateRecordKey& key : select.alternate_record_keys)
      add_words(key.name, names);
  }
}

}  // namespace

nlohmann::ordered_json UnusedVariableItem::to_dict() const {
  return {{"name", name},
          {"level", level},
          {"section", section},
          {"location", location ? location->to_dict() : nlohmann::ordered_json(nullptr)}};
}

// `unused_count` is taken from the list on each call, so the two cannot disagree.
nlohmann::ordered_json UnusedVariableResult::to_dict() const {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const UnusedVariableItem& item : unused_items)
    items.push_back(item.to_dict());
  return {{"total_variables", total_variables},
          {"unused_count", unused_items.size()},
          {"unused_items", std::move(items)}};
}

UnusedVariableResult UnusedVariableAnalyzer::analyze(const models::CobolProgram& ast) const {
  OSTREVAN_PROFILE_FUNCTION();
  UnusedVariableResult result;
  const auto* data = models::node_cast<models::CobolDataDivision>(ast.data_division.get());
  // A program without a DATA DIVISION gives a result of 0 variables and no items, not an error.
  if (data == nullptr) return result;

  NameSet names;
  std::vector<Entry> entries = list_entries(*data, names);
  models::for_each_statement(ast.procedure_division.get(),
                             [&names](const ASTNode& node) { add_statement_names(node, names); });
  if (ast.procedure_division) add_json_words(ast.procedure_division->metadata, names);
  add_file_control_names(ast.environment_division.get(), names);

  for (Entry& entry : entries) {
    const CobolDataItem& item = *entry.item;
    // FILLER and unnamed entries skip the name test, but one that is EXTERNAL, GLOBAL or a record
    // of a used file is still direct and passes that on to its subordinates.
    entry.direct = item.is_external || item.is_global ||
                   (counts(item) && names.contains_upper_cased(core::text::strip(*item.name))) ||
                   (entry.file_name != nullptr && !entry.file_name->empty() &&
                    names.contains_upper_cased(core::text::strip(*entry.file_name)));
  }
  // Entries come parents first: a reverse pass carries uses up to the groups, a forward pass
  // carries them down to the subordinates.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  // Runs from the last index down to 0 and not at all for an empty list. Children have higher
  // indices than their parents, so an entry's flags are final when it is reached and a use climbs
  // any number of levels in one pass.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const Entry& entry = entries[i];
    if (entry.parent != none && (entry.direct || entry.below_direct))
      entries[entry.parent].below_direct = true;
  }
  std::vector<bool> above_direct(entries.size(), false);
  // A parent's value is already final here, as its index is lower. With a direct group at 0, its
  // field at 1 and a subfield at 2, entry 1 is marked through `direct` and entry 2 through
  // above_direct[1].
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t parent = entries[i].parent;
    if (parent != none) above_direct[i] = entries[parent].direct || above_direct[parent];
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (!counts(*entry.item)) continue;
    ++result.total_variables;
    if (entry.direct || entry.below_direct || above_direct[i]) continue;
    result.unused_items.push_back(
        {*entry.item->name, entry.item->level, *entry.section, entry.item->location});
  }
  return result;
}

}  // namespace ostrevan::analysis::unused_variables
