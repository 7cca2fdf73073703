/*
 * Turns a dotted module name into an open shared library and a symbol name into an address.
 * Callers fill the list from script_search_path() first, then pass the result of
 * load_script_module() to script_symbol(). Loaded modules are cached by name and not closed here,
 * so a later change of the list does not affect them.
 */
#include "ostrevan/cli/coverage_scripts.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "ostrevan/core/text.hpp"

namespace ostrevan::cli {

std::vector<std::string>& script_search_path() {
  static std::vector<std::string> places;
  return places;
}

const ScriptModule& load_script_module(const std::string& name) {
  static std::map<std::string, ScriptModule> loaded;
  if (const auto it = loaded.find(name); it != loaded.end()) return it->second;
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '.', '/');
  relative += ".so";
  for (const std::string& place : script_search_path()) {
    if (place.empty() || place.front() != '/') continue;  // only absolute places
    const std::string candidate = place + "/" + relative;
    char* real = ::realpath(candidate.c_str(), nullptr);
    if (real == nullptr) continue;
    // realpath allocated the buffer, so the text is copied before it is freed.
    const std::string path(real);
    ::free(real);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A file that exists but fails to load ends the search; later places are not tried.
    if (handle == nullptr) {
      throw ModuleNotFoundError("cannot load script module " + core::text::py_repr(name) +
                                " from " + path + ": " + ::dlerror());
    }
    return loaded.emplace(name, ScriptModule{path, handle}).first->second;
  }
  throw ModuleNotFoundError("No module named " + core::text::py_repr(name));
}

void* script_symbol(const ScriptModule& module, const char* symbol) {
  void* address = ::dlsym(module.handle, symbol);
  if (address == nullptr) {
    throw ModuleNotFoundError("script module " + module.path + " has no entry point " + symbol);
  }
  return address;
}

}  // namespace ostrevan::cli
