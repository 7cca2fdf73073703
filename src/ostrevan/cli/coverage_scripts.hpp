#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/exceptions.hpp"

// The repository scripts that the coverage command hands `validate` and `render` to: plug-in
// shared libraries found through a process-wide list of script places, loaded by absolute real
// path. The list starts empty; only the coverage command adds places, all under its root folder,
// so a script is never taken from the working folder.
namespace ostrevan::cli {

// Checks one coverage artifact file.
class CoverageSchemaValidator {
 public:
  virtual ~CoverageSchemaValidator() = default;
  // True when the artifact is valid.
  virtual bool validate() = 0;
  // The problems found by validate(), each "<where>: <problem>".
  virtual std::vector<std::string> errors() const = 0;
};

// Renders one coverage artifact file. Construction throws core::exceptions::FileNotFoundError
// for a missing file and core::exceptions::JSONDecodeError for malformed JSON.
class CoverageRenderer {
 public:
  virtual ~CoverageRenderer() = default;
  virtual std::string render_markdown() const = 0;
  virtual std::string render_csv() const = 0;
  virtual std::string render_summary() const = 0;
};

// Entry points that the plug-ins export with C linkage; each takes the artifact path.
inline constexpr const char* VALIDATOR_FACTORY = "ostrevan_make_CoverageSchemaValidator";
inline constexpr const char* RENDERER_FACTORY = "ostrevan_make_CoverageRenderer";
using ValidatorFactory = CoverageSchemaValidator* (*)(const char* artifact_path);
using RendererFactory = CoverageRenderer* (*)(const char* input_path);

// A script module that no place of the search list holds, or that cannot be loaded.
class ModuleNotFoundError : public core::exceptions::OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

// The places where script modules are searched, first place first.
std::vector<std::string>& script_search_path();

// A loaded script module.
struct ScriptModule {
  std::string path;  // absolute real path of the shared library
  void* handle;
};

// The module of a dotted name ("scripts.validate_io_coverage" is the file
// scripts/validate_io_coverage.so below a place): the first absolute place of the search list
// that holds it, loaded by its real path and kept for the process. Throws ModuleNotFoundError
// "No module named '<name>'" when no place holds it, or with the loader's message when it
// cannot be loaded.
const ScriptModule& load_script_module(const std::string& name);

// The exported entry point `symbol` of a loaded module; throws ModuleNotFoundError when missing.
void* script_symbol(const ScriptModule& module, const char* symbol);

}  // namespace ostrevan::cli
