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

}  // namespace ostrevan::models
