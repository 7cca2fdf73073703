#include "ostrevan/models/program.hpp"

#include <algorithm>
#include <typeinfo>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_base.hpp"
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
  NodePtr old = found->second;
  auto child = std::find(children.begin(), children.end(), old);
  if (child != children.end()) *child = section;
  found->second = std::move(section);
}

std::vector<SectionPtr> CobolDivision::sections() const {
  std::vector<SectionPtr> out;
  out.reserve(_section_order.size());
  for (const auto& name : _section_order)
    out.push_back(_sections.at(name));
  return out;
}

namespace {

void push_reversed(const StatementList& statements, std::vector<const NodePtr*>& stack) {
  for (auto it = statements.rbegin(); it != statements.rend(); ++it)
    stack.push_back(&*it);
}

// Hands `visit` every statement of the PROCEDURE DIVISION in the order of get_all_statements().
template <class Visit>
void walk_statements(const CobolDivision* division, Visit&& visit) {
  if (!division) return;
  std::vector<const StatementList*> lists;
  lists.reserve(division->paragraphs.size());
  for (const auto& paragraph : division->paragraphs)
    lists.push_back(&paragraph->statements);
  for (const auto& name : division->_section_order) {
    for (const auto& paragraph : division->_sections.at(name)->paragraphs)
      lists.push_back(&paragraph->statements);
  }
  std::vector<const NodePtr*> stack;
  for (const StatementList* list : lists) {
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      stack.push_back(&*it);
    while (!stack.empty()) {
      const NodePtr& node = *stack.back();
      stack.pop_back();
      if (!node) continue;
      visit(node);
      const ASTNode& current = *node;
      const std::size_t kind = class_index<IfStatement, PerformStatement, Statement>(current);
      if (kind == 3) continue;
      // IF and PERFORM, the most frequent statements with bodies, are read directly (their
      // subclasses may hold other bodies, so only the classes themselves); the others list
      // theirs.
      if (kind == 0 && typeid(current) == typeid(IfStatement)) {
        const auto& decision = static_cast<const IfStatement&>(current);
        push_reversed(decision.else_statements, stack);
        push_reversed(decision.then_statements, stack);
        continue;
      }
      if (kind == 1 && typeid(current) == typeid(PerformStatement)) {
        push_reversed(static_cast<const PerformStatement&>(current).inline_statements, stack);
        continue;
      }
      const auto bodies = static_cast<const Statement&>(current).bodies();
      for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
        if (body->statements) push_reversed(*body->statements, stack);
      }
    }
  }
}

}  // namespace

std::vector<NodePtr> CobolProgram::get_all_statements() const {
  std::vector<NodePtr> out;
  walk_statements(procedure_division.get(), [&out](const NodePtr& node) { out.push_back(node); });
  return out;
}

std::vector<const ASTNode*> CobolProgram::statement_nodes() const {
  std::vector<const ASTNode*> out;
  walk_statements(procedure_division.get(),
                  [&out](const NodePtr& node) { out.push_back(node.get()); });
  return out;
}

std::vector<NodePtr> CobolProgram::get_ims_interface_calls() const {
  std::vector<NodePtr> out;
  for (NodePtr& node : get_all_statements()) {
    const auto* call = node_cast<CallStatement>(node.get());
    if (call == nullptr || !call->called_program) continue;
    std::string_view name = core::text::strip(*call->called_program);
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
