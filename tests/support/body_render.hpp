#pragma once

// A one-line rendering of a statement's bodies for tests: each nested statement by its
// statement type (else its class name without "IO" and "Statement", upper-cased: MOVE),
// followed by its own bodies.
//
//   READ{at_end_clause:[DISPLAY;WRITE{invalid_key_clause:[MOVE]}];not_at_end_clause:[ADD]}

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::test_support {

inline std::string render_tree(const models::NodePtr& node);

inline std::string render_bodies(const models::Statement& statement) {
  const auto bodies = statement.bodies();
  if (bodies.empty()) return "";
  std::string out = "{";
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    if (b != 0) out += ";";
    out += std::string(bodies[b].name) + ":[";
    for (std::size_t i = 0; i < bodies[b].statements->size(); ++i) {
      if (i != 0) out += ";";
      out += render_tree((*bodies[b].statements)[i]);
    }
    out += "]";
  }
  return out + "}";
}

inline std::string render_tree(const models::NodePtr& node) {
  const auto* statement = dynamic_cast<const models::Statement*>(node.get());
  if (statement == nullptr) return node ? std::string(node->class_name()) : "<null>";
  std::string out;
  if (statement->statement_type) {
    out = *statement->statement_type;
  } else {
    std::string_view name = node->class_name();
    if (name.starts_with("IO")) name.remove_prefix(2);
    if (name.ends_with("Statement")) name.remove_suffix(9);
    for (char c : name)
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return out + render_bodies(*statement);
}

// The body statements and the children of every statement down the tree are the same nodes.
inline bool bodies_are_children(const models::Statement& statement) {
  std::vector<const models::ASTNode*> in_bodies;
  for (const auto& body : statement.bodies()) {
    for (const auto& node : *body.statements)
      in_bodies.push_back(node.get());
  }
  std::vector<const models::ASTNode*> children;
  for (const auto& node : statement.children)
    children.push_back(node.get());
  std::sort(in_bodies.begin(), in_bodies.end());
  std::sort(children.begin(), children.end());
  if (in_bodies != children) return false;
  for (const auto& node : statement.children) {
    const auto* nested = dynamic_cast<const models::Statement*>(node.get());
    if (nested != nullptr && !bodies_are_children(*nested)) return false;
  }
  return true;
}

}  // namespace ostrevan::test_support
