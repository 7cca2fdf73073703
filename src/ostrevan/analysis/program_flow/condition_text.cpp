/*
 * Lets callers turn an optional condition into text without testing for null first.
 */
#include "ostrevan/analysis/program_flow/condition_text.hpp"

namespace ostrevan::analysis::program_flow {

std::string render_condition_text(const models::Expression* condition) {
  return condition ? condition->text() : std::string();
}

}  // namespace ostrevan::analysis::program_flow
