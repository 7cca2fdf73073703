#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"

namespace ostrevan::preprocess {

struct ConditionalOptions {
  // Receives the diagnostics; null: not collected.
  std::vector<core::Diagnostic>* warnings = nullptr;
  // Names the text in diagnostics.
  std::string source_label = "<source>";
  // The line number to report for each line of the text (the line of its file as written, when
  // the text lost comment lines); absent: lines are counted from 1.
  const std::vector<std::int64_t>* line_numbers = nullptr;
  // Receives the symbols in force at the end of the text (`symbols` plus the text's own
  // >>DEFINEs); null: not wanted.
  std::map<std::string, std::string>* final_symbols = nullptr;
};

// Resolves the compiler directives
//   >>DEFINE name [AS] value | >>DEFINE name [AS] OFF | >>DEFINE name
//   >>IF condition / >>ELSE / >>END-IF (nested)
// where a condition is `name [IS] [NOT] DEFINED`, `name [NOT] = value`, `name <> value`,
// joined by AND and OR (AND binding first). Names compare without regard to case; values are
// words or literals. Directive lines and the lines of inactive branches become empty lines,
// so the line count is kept; other directives (>>SOURCE, ...) are left in place. A directive
// may start anywhere in columns 8-72 of a line as written, or in the text of a line whose
// sequence area is already stripped. `symbols` itself is never changed. Unbalanced or
// unreadable directives get a warning.
std::string preprocess_conditional_compilation(std::string_view text,
                                               const std::map<std::string, std::string>& symbols,
                                               const ConditionalOptions& options = {});

}  // namespace ostrevan::preprocess
