/*
 * Gives typed views of the DATA DIVISION tree by filtering a node's direct children with dynamic
 * casts. Each call scans the children again and returns shared pointers to the same nodes, so
 * edits through them change the tree.
 */
#include "ostrevan/models/data_division.hpp"

namespace ostrevan::models {

namespace {
std::vector<DataItemPtr> data_items_of(const NodeList<ASTNode>& nodes) {
  std::vector<DataItemPtr> out;
  for (const auto& node : nodes) {
    // The cast gives null for a null child or another node type, so both are skipped.
    if (auto item = std::dynamic_pointer_cast<CobolDataItem>(node)) out.push_back(std::move(item));
  }
  return out;
}
}  // namespace

std::vector<DataItemPtr> CobolDataSection::items() const {
  return data_items_of(children);
}

std::vector<DataItemPtr> CobolFileDescription::records() const {
  return data_items_of(children);
}

DataSectionPtr CobolDataDivision::section(std::string_view section_name) const {
  for (const auto& node : children) {
    auto found = std::dynamic_pointer_cast<CobolDataSection>(node);
    // The match is case-sensitive and reads the children, not fields such as file_section.
    if (found && found->section_name == section_name) return found;
  }
  return nullptr;
}

std::vector<DataSectionPtr> CobolDataDivision::sections() const {
  std::vector<DataSectionPtr> out;
  for (const auto& node : children) {
    if (auto found = std::dynamic_pointer_cast<CobolDataSection>(node)) {
      out.push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace ostrevan::models
