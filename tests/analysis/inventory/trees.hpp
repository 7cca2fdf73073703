/*
 * Builds the input of the inventory analyzer tests, either as hand-made syntax trees or by parsing
 * source text. The node builders return shared pointers, which a program builder then takes over
 * as children, or as statements of a single paragraph. A typed filter reads statements back out of
 * a finished program.
 */
#pragma once

// Small builders of syntax trees and parsed source for the inventory analyzer tests.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "support/fixed_format.hpp"

namespace ostrevan::inventory_trees {

using models::ASTNode;
using models::NodePtr;

// The entry has level 01, and a missing value leaves it without a VALUE clause.
inline NodePtr data_item(std::string name, std::optional<std::string> value) {
  auto item = std::make_shared<models::CobolDataItem>(std::move(name), 1);
  item->value_clause = std::move(value);
  return item;
}

// Within this namespace a plain move names this builder, so calls to the standard function must
// stay qualified.
inline NodePtr move(std::string source, std::vector<std::string> targets) {
  auto stmt = std::make_shared<models::MoveStatement>();
  stmt->set_source(std::move(source));
  for (std::string& target : targets)
    stmt->add_target(std::move(target));
  return stmt;
}

inline std::shared_ptr<models::CallStatement> call(std::string program, bool dynamic) {
  auto stmt = std::make_shared<models::CallStatement>();
  stmt->set_called_program(std::move(program), dynamic);
  return stmt;
}

// A program whose children are `nodes`, in order.
inline std::shared_ptr<models::CobolProgram> program_of(std::vector<NodePtr> nodes) {
  auto program = std::make_shared<models::CobolProgram>("PROG");
  for (NodePtr& node : nodes)
    program->add_child(std::move(node));
  return program;
}

// A program whose PROCEDURE DIVISION is one paragraph holding `statements`.
inline std::shared_ptr<models::CobolProgram> program_with(
    std::vector<NodePtr> statements, std::optional<std::string> name = "PROG") {
  auto paragraph = std::make_shared<models::CobolParagraph>("MAIN", std::nullopt);
  for (NodePtr& statement : statements)
    paragraph->add_statement(std::move(statement));
  auto division = std::make_shared<models::CobolDivision>("PROCEDURE", std::nullopt);
  division->add_paragraph(std::move(paragraph));
  auto program = std::make_shared<models::CobolProgram>(std::move(name));
  // The program holds the division twice, as its procedure division and as a child. The copy must
  // come first, because the next line moves the pointer away.
  program->procedure_division = division;
  program->add_child(std::move(division));
  return program;
}

// The text passes through the fixed-format helper first, so tests can write COBOL without laying
// out the columns themselves.
inline ParseResult parse_fixed(std::string_view code) {
  return parse_cobol(test_support::fixed(code), "prog.cbl");
}

// The statements of `program` of class T, in get_all_statements order.
template <class T>
std::vector<std::shared_ptr<T>> statements_of(const models::CobolProgram& program) {
  std::vector<std::shared_ptr<T>> out;
  for (const NodePtr& node : program.get_all_statements()) {
    // The cast yields null for a node of another class, which drops it; a class derived from T is
    // kept.
    if (auto typed = std::dynamic_pointer_cast<T>(node)) out.push_back(std::move(typed));
  }
  return out;
}

}  // namespace ostrevan::inventory_trees
