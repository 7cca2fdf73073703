#pragma once

// A walk over every statement of a PROCEDURE DIVISION in the order of
// CobolProgram::statement_nodes() (the top-level paragraphs, then the sections in their order;
// each statement before the statements nested in it, nested bodies in the order their statement
// lists them), without building a list. The walk keeps its own stack, so no nesting depth grows
// the call stack, and it asks for each statement's memory when it queues the statement, so that
// on a tree larger than the caches the loads overlap instead of waiting one by one.

#include <typeinfo>
#include <vector>

#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::models {

namespace detail {

inline void queue_reversed(const StatementList& statements, std::vector<const NodePtr*>& stack) {
  for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
    __builtin_prefetch(it->get());
    stack.push_back(&*it);
  }
}

}  // namespace detail

namespace detail {

// Hands `visit` the pointer of each statement of `statements` and of those nested in them;
// `stack` is the walk's own, empty again on return.
template <class Visit>
void walk_statement_pointers(const StatementList& statements, std::vector<const NodePtr*>& stack,
                             Visit& visit) {
  queue_reversed(statements, stack);
  while (!stack.empty()) {
    const NodePtr& pointer = *stack.back();
    stack.pop_back();
    if (!pointer) continue;
    visit(pointer);
    const ASTNode& node = *pointer;
    const std::size_t kind =
        class_index<IfStatement, PerformStatement, CallStatement, Statement>(node);
    if (kind == 4) continue;
    // IF, PERFORM and CALL, the most frequent statements with bodies, are read directly in the
    // order their bodies() lists them (their subclasses may hold other bodies, so only the
    // classes themselves); the others list theirs.
    if (kind == 0 && typeid(node) == typeid(IfStatement)) {
      const auto& decision = static_cast<const IfStatement&>(node);
      queue_reversed(decision.else_statements, stack);
      queue_reversed(decision.then_statements, stack);
      continue;
    }
    if (kind == 1 && typeid(node) == typeid(PerformStatement)) {
      queue_reversed(static_cast<const PerformStatement&>(node).inline_statements, stack);
      continue;
    }
    if (kind == 2 && typeid(node) == typeid(CallStatement)) {
      const auto& call = static_cast<const CallStatement&>(node);
      for (const auto* body : {&call.not_on_exception, &call.on_exception, &call.on_overflow}) {
        if (*body) queue_reversed(**body, stack);
      }
      continue;
    }
    const auto bodies = static_cast<const Statement&>(node).bodies();
    for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
      if (body->statements) queue_reversed(*body->statements, stack);
    }
  }
}

}  // namespace detail

// Hands `visit` each statement's pointer (a non-null `const NodePtr&`).
template <class Visit>
void for_each_statement_pointer(const CobolDivision* division, Visit&& visit) {
  if (!division) return;
  std::vector<const NodePtr*> stack;
  for (const auto& paragraph : division->paragraphs)
    detail::walk_statement_pointers(paragraph->statements, stack, visit);
  for (const auto& name : division->_section_order) {
    for (const auto& paragraph : division->_sections.at(name)->paragraphs)
      detail::walk_statement_pointers(paragraph->statements, stack, visit);
  }
}

// Hands `visit` each statement (a `const ASTNode&`) of `statements` and those nested in them, in
// the same order; `stack` is scratch space the caller may keep from one list to the next.
template <class Visit>
void for_each_statement_in(const StatementList& statements, std::vector<const NodePtr*>& stack,
                           Visit&& visit) {
  const auto pass_node = [&visit](const NodePtr& pointer) { visit(*pointer); };
  detail::walk_statement_pointers(statements, stack, pass_node);
}

// Hands `visit` each statement (a `const ASTNode&`).
template <class Visit>
void for_each_statement(const CobolDivision* division, Visit&& visit) {
  for_each_statement_pointer(division, [&visit](const NodePtr& pointer) { visit(*pointer); });
}

}  // namespace ostrevan::models
