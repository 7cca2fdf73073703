/*
 * Holds an ordered list of statement parsers and builds registries through a replaceable
 * process-wide factory. make_registry prefers the installed factory over the caller's default and
 * rejects a null result.
 */
#include "ostrevan/core/registry.hpp"

#include <mutex>
#include <utility>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::core {

namespace {

struct FactoryHook {
  std::mutex mutex;
  RegistryFactory factory;
};

FactoryHook& factory_hook() {
  static FactoryHook hook;
  return hook;
}

}  // namespace

void StatementParserRegistry::register_parser(std::shared_ptr<IStatementParser> parser) {
  if (!parser) throw exceptions::ValueError("cannot register a null statement parser");
  parsers_.push_back(std::move(parser));
  // Each registration clears the flag, so a value set earlier does not carry over to the new
  // parser.
  thread_safe_ = false;
}

IStatementParser* StatementParserRegistry::find_parser(const ITokenStream& token_stream) const {
  // The first match in registration order wins. The registry keeps ownership of the returned
  // parser.
  for (const auto& parser : parsers_) {
    if (parser->matches(token_stream)) return parser.get();
  }
  return nullptr;
}

RegistryFactory set_registry_factory(RegistryFactory factory) {
  FactoryHook& hook = factory_hook();
  std::lock_guard lock(hook.mutex);
  // Handing back the previous factory lets a caller restore it later.
  return std::exchange(hook.factory, std::move(factory));
}

std::shared_ptr<StatementParserRegistry> make_registry(const RegistryFactory& default_factory) {
  RegistryFactory installed;
  {
    FactoryHook& hook = factory_hook();
    std::lock_guard lock(hook.mutex);
    // Copied so that the factory runs without the lock and may itself call set_registry_factory
    // without deadlock.
    installed = hook.factory;
  }
  const RegistryFactory& factory = installed ? installed : default_factory;
  if (!factory) throw exceptions::ValueError("no statement registry factory is available");
  std::shared_ptr<StatementParserRegistry> registry = factory();
  if (!registry)
    throw exceptions::ValueError("the statement registry factory returned no registry");
  return registry;
}

}  // namespace ostrevan::core
