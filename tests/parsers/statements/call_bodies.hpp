#pragma once

// How the CALL tests describe handler bodies.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"

namespace ostrevan::test_support {

using Body = std::optional<std::vector<std::string>>;

// What a handler statement is: "CALL name" for a CALL, the verb for a simple statement, the class
// name otherwise.
inline std::string describe(const models::NodePtr& node) {
  if (auto call = std::dynamic_pointer_cast<models::CallStatement>(node))
    return "CALL " + call->called_program.value_or("?");
  if (auto stmt = std::dynamic_pointer_cast<models::Statement>(node); stmt && stmt->statement_type)
    return *stmt->statement_type;
  return std::string(node->class_name());
}

inline std::vector<std::string> describe_all(const models::NodeList<>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes)
    out.push_back(describe(node));
  return out;
}

inline std::optional<std::vector<std::string>> describe_body(
    const std::optional<models::StatementList>& body) {
  if (!body) return std::nullopt;
  return describe_all(*body);
}

}  // namespace ostrevan::test_support
