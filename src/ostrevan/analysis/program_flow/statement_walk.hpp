#pragma once

// A walk over every statement of a PROCEDURE DIVISION in the order of
// CobolProgram::statement_nodes() (the top-level paragraphs, then the sections in their order;
// each statement before the statements nested in it, nested bodies in the order their statement
// lists them), without building the list. The walk keeps its own stack, so no nesting depth
// grows the call stack, and it asks for each statement's memory when it queues the statement,
// so that on a tree larger than the caches the loads overlap instead of waiting one by one.

#include <typeinfo>
#include <vector>

#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::program_flow {

namespace detail {

inline void queue_reversed(const models::StatementList& statements,
                           std::vector<const models::ASTNode*>& stack) {
  for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
    const models::ASTNode* node = it->get();
    __builtin_prefetch(node);
    stack.push_back(node);
  }
}

}  // namespace detail

// Hands `visit` each statement (a non-null `const models::ASTNode&`).
template <class Visit>
void for_each_statement(const models::CobolDivision* division, Visit&& visit) {
  if (!division) return;
  std::vector<const models::ASTNode*> stack;
  auto walk = [&](const models::StatementList& statements) {
    detail::queue_reversed(statements, stack);
    while (!stack.empty()) {
      const models::ASTNode* node = stack.back();
      stack.pop_back();
      if (!node) continue;
      visit(*node);
      const std::size_t kind =
          models::class_index<models::IfStatement, models::PerformStatement, models::Statement>(
              *node);
      if (kind == 3) continue;
      // IF and PERFORM, the most frequent statements with bodies, are read directly (their
      // subclasses may hold other bodies, so only the classes themselves); the others list
      // theirs.
      if (kind == 0 && typeid(*node) == typeid(models::IfStatement)) {
        const auto& decision = static_cast<const models::IfStatement&>(*node);
        detail::queue_reversed(decision.else_statements, stack);
        detail::queue_reversed(decision.then_statements, stack);
        continue;
      }
      if (kind == 1 && typeid(*node) == typeid(models::PerformStatement)) {
        detail::queue_reversed(
            static_cast<const models::PerformStatement&>(*node).inline_statements, stack);
        continue;
      }
      const auto bodies = static_cast<const models::Statement&>(*node).bodies();
      for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
        if (body->statements) detail::queue_reversed(*body->statements, stack);
      }
    }
  };
  for (const auto& paragraph : division->paragraphs)
    walk(paragraph->statements);
  for (const auto& name : division->_section_order) {
    for (const auto& paragraph : division->_sections.at(name)->paragraphs)
      walk(paragraph->statements);
  }
}

}  // namespace ostrevan::analysis::program_flow
