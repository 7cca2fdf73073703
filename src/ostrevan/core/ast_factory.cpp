/*
 * Holds the process-wide choice of node factory. set_factory() replaces the owning pointer and its
 * raw copy under a mutex, while get_factory() and default_factory_in_use() read only the raw copy,
 * where null means the default factory. The reference from get_factory() does not keep an
 * installed factory alive.
 */
#include "ostrevan/core/ast_factory.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::core {

namespace {

struct FactorySlot {
  std::mutex mutex;
  std::shared_ptr<ASTFactory> installed;
  // installed.get(), read without the lock by every node creation.
  std::atomic<ASTFactory*> current{nullptr};
};

FactorySlot& factory_slot() {
  static FactorySlot slot;
  return slot;
}

ASTFactory& default_factory() {
  static ASTFactory factory;
  return factory;
}

}  // namespace

models::NodePtr ASTFactory::create(const NodeClass& node_class,
                                   std::optional<models::SourceLocation> location) {
  // make() would otherwise call through a null function pointer.
  if (node_class.maker == nullptr)
    throw exceptions::ValueError("node class '" + node_class.name + "' cannot be constructed");
  return node_class.make(location);
}

ASTFactory& get_factory() {
  ASTFactory* installed = factory_slot().current.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : default_factory();
}

bool default_factory_in_use() {
  return factory_slot().current.load(std::memory_order_acquire) == nullptr;
}

std::shared_ptr<ASTFactory> set_factory(std::shared_ptr<ASTFactory> factory) {
  FactorySlot& slot = factory_slot();
  std::lock_guard lock(slot.mutex);
  // Redirects readers before the old owner leaves the slot, since the caller may then destroy that
  // factory.
  slot.current.store(factory.get(), std::memory_order_release);
  return std::exchange(slot.installed, std::move(factory));
}

}  // namespace ostrevan::core
