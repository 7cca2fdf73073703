/*
 * Finds nested statement lists by name and fills them, entering each statement in its body and
 * among the children alike.
 */
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

const StatementList* Statement::body(std::string_view name) const {
  for (const Body& b : bodies()) {
    if (b.name == name) return b.statements;
  }
  return nullptr;
}

void Statement::append_to_body(StatementList& body, NodePtr statement) {
  if (!statement) return;
  body.push_back(statement);
  add_child(std::move(statement));
}

void Statement::add_to_clause(std::optional<StatementList>& body, StatementList statements) {
  // Done before the loop, so that an empty `statements` still makes the clause present.
  if (!body) body.emplace();
  for (auto& statement : statements)
    append_to_body(*body, std::move(statement));
}

std::vector<Statement::Body> present_bodies(
    std::initializer_list<std::pair<std::string_view, const std::optional<StatementList>*>> named) {
  std::vector<Statement::Body> out;
  for (const auto& [name, body] : named) {
    // Points into the caller's optional, so the entry is valid only while that optional keeps its
    // value.
    if (*body) out.push_back({name, &**body});
  }
  return out;
}

}  // namespace ostrevan::models
