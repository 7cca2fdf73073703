#pragma once

// The AST factory through which statement parsers create nodes, and its test seam.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/node_arena.hpp"

namespace ostrevan::core {

// A node class as a value: its class name and a way to construct one at a location.
struct NodeClass {
  using Maker = models::NodePtr (*)(std::optional<models::SourceLocation>);

  std::string name;
  Maker maker = nullptr;

  models::NodePtr make(std::optional<models::SourceLocation> location) const {
    return maker(location);
  }
};

// The descriptor of node class T (constructible from an optional location).
template <class T>
const NodeClass& node_class_of() {
  static const NodeClass node_class{
      std::string(T(std::nullopt).class_name()),
      [](std::optional<models::SourceLocation> location) -> models::NodePtr {
        return models::make_node<T>(location);
      }};
  return node_class;
}

class ASTFactory {
 public:
  virtual ~ASTFactory() = default;
  // A new node of that class at that location.
  virtual models::NodePtr create(const NodeClass& node_class,
                                 std::optional<models::SourceLocation> location);
};

// The factory in use: the default one unless a test installed another.
ASTFactory& get_factory();
// True while no other factory is installed.
bool default_factory_in_use();

// The one way to create a statement node: through the factory in use, as node class T at
// `location`. When the installed factory returns a node of another class (a test double that
// records calls), a plain T is made instead.
template <class T>
std::shared_ptr<T> create_node(std::optional<models::SourceLocation> location) {
  models::NodePtr created = get_factory().create(node_class_of<T>(), location);
  if (const models::ASTNode* raw = created.get()) {
    const models::ASTNode& node = *raw;
    if (typeid(node) == typeid(T)) return std::static_pointer_cast<T>(std::move(created));
    if (auto typed = std::dynamic_pointer_cast<T>(std::move(created))) return typed;
  }
  return models::make_node<T>(location);
}

// Installs `factory` (null: the default one) and returns the factory installed before, null
// when that was the default. Meant for tests; do not swap factories while another thread
// parses.
std::shared_ptr<ASTFactory> set_factory(std::shared_ptr<ASTFactory> factory);

// Installs a factory for the life of the scope, then puts the previous one back.
class ScopedFactory {
 public:
  explicit ScopedFactory(std::shared_ptr<ASTFactory> factory)
      : previous_(set_factory(std::move(factory))) {}
  ~ScopedFactory() { set_factory(std::move(previous_)); }
  ScopedFactory(const ScopedFactory&) = delete;
  ScopedFactory& operator=(const ScopedFactory&) = delete;

 private:
  std::shared_ptr<ASTFactory> previous_;
};

}  // namespace ostrevan::core
