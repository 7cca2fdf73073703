#pragma once

// The statement-parser registry and the process-wide hook that decides how registries are made.

#include <functional>
#include <memory>
#include <vector>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::core {

// Statement parsers in priority order: the first registered parser that matches wins.
class StatementParserRegistry {
 public:
  void register_parser(std::shared_ptr<IStatementParser> parser);

  // The first parser whose matches() holds at the cursor, or null. Consumes nothing.
  IStatementParser* find_parser(const ITokenStream& token_stream) const;

  const std::vector<std::shared_ptr<IStatementParser>>& parsers() const { return parsers_; }

  // Declares that every parser registered so far keeps no state and touches nothing shared, so
  // that statements may be parsed on several threads at once. Registering another parser
  // withdraws it.
  void declare_thread_safe() { thread_safe_ = true; }
  bool thread_safe() const { return thread_safe_; }

 private:
  std::vector<std::shared_ptr<IStatementParser>> parsers_;
  bool thread_safe_ = false;
};

using RegistryFactory = std::function<std::shared_ptr<StatementParserRegistry>()>;

// Installs the process-wide factory that make_registry calls before its default (the registry
// library installs its own when loaded; tests install theirs for a scope); an empty factory
// removes it. Returns the factory that was installed before.
RegistryFactory set_registry_factory(RegistryFactory factory);

// A new registry from the installed factory, or from `default_factory` when none is installed.
// Whatever the factory raises passes through; a factory that returns no registry, or no factory
// at all, raises ValueError.
std::shared_ptr<StatementParserRegistry> make_registry(const RegistryFactory& default_factory);

// Installs a registry factory for the life of the scope, then puts the previous one back.
class ScopedRegistryFactory {
 public:
  explicit ScopedRegistryFactory(RegistryFactory factory)
      : previous_(set_registry_factory(std::move(factory))) {}
  ~ScopedRegistryFactory() { set_registry_factory(std::move(previous_)); }
  ScopedRegistryFactory(const ScopedRegistryFactory&) = delete;
  ScopedRegistryFactory& operator=(const ScopedRegistryFactory&) = delete;

 private:
  RegistryFactory previous_;
};

}  // namespace ostrevan::core
