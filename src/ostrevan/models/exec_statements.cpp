/*
 * Looks options up by a linear, case-sensitive scan, so the earliest of duplicates wins.
 */
#include "ostrevan/models/exec_statements.hpp"

namespace ostrevan::models {

const ExecOption* ExecOptions::find(std::string_view name) const {
  for (const ExecOption& option : *this) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace ostrevan::models
