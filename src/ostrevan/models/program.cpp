/*
 * Fills the syntax tree's containers and collects statements from it. An added node goes both into
 * a typed container and, through add_child, among the generic children, so the two must change
 * together; null nodes are dropped. The queries start from procedure_division, and the IMS one
 * filters the result of get_all_statements().
 */
#include "ostrevan/models/program.hpp"

#include <algorithm>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/models/statements_flow.hpp"

namespace ostrevan::models {

void CobolParagraph::add_statement(NodePtr statement) {
  if (!statement) return;
  statements.push_back(statement);
  add_child(std::move(statement));
}

void CobolSection::add_paragraph(ParagraphPtr paragraph) {
  if (!paragraph) return;
  paragraphs.push_back(paragraph);
  add_child(std::move(paragraph));
}

void CobolDivision::add_paragraph(ParagraphPtr paragraph) {
  if (!paragraph) return;
  paragraphs.push_back(paragraph);
  add_child(std::move(paragraph));
}

void CobolDivision::add_section(SectionPtr section) {
  if (!section) return;
  auto found = _sections.find(section->section_name);
  if (found == _sections.end()) {
    _section_order.push_back(section->section_name);
    _sections.emplace(section->section_name, section);
    add_child(std::move(section));
    return;
  }
  // The replaced section is looked up among the children by pointer identity and overwritten where
  // it stands, while _section_order already has its name. Adding A, B and a second A thus makes
  // sections() return the new A, then B.
  NodePtr old = found->second;
  auto child = std::find(children.begin(), children.end(), old);
  if (child != children.end()) *child = section;
  found->second = std::move(section);
}

std::vector<SectionPtr> CobolDivision::sections() const {
  std::vector<SectionPtr> out;
  out.reserve(_section_order.size());
  // at() throws for a name without a map entry, so name and entry must be added together, as
  // add_section does.
  for (const auto& name : _section_order)
    out.push_back(_sections.at(name));
  return out;
}

std::vector<NodePtr> CobolProgram::get_all_statements() const {
  std::vector<NodePtr> out;
  for_each_statement_pointer(procedure_division.get(),
                             [&out](const NodePtr& node) { out.push_back(node); });
  return out;
}

std::vector<const ASTNode*> CobolProgram::statement_nodes() const {
  std::vector<const ASTNode*> out;
  for_each_statement(procedure_division.get(),
                     [&out](const ASTNode& node) { out.push_back(&node); });
  return out;
}

std::vector<NodePtr> CobolProgram::get_ims_interface_calls() const {
  std::vector<NodePtr> out;
  for (NodePtr& node : get_all_statements()) {
    const auto* call = node_cast<CallStatement>(node.get());
    if (call == nullptr || !call->called_program) continue;
    std::string_view name = core::text::strip(*call->called_program);
    // The length test keeps a lone quote from counting as both the opening and the closing one. A
    // quoted CBLTDLI has 9 characters, and substr(1, 7) leaves the bare name.
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
        name.back() == name.front())
      name = name.substr(1, name.size() - 2);
    const std::string upper = core::text::upper(name);
    if (upper == "CBLTDLI" || upper == "AIBTDLI" || upper == "CEETDLI")
      out.push_back(std::move(node));
  }
  return out;
}

}  // namespace ostrevan::models
