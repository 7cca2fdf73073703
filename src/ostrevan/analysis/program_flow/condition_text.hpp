#pragma once

// Condition text as the flow graph shows it.

#include <string>

#include "ostrevan/models/conditions.hpp"

namespace ostrevan::analysis::program_flow {

// The condition's (or expression's) text as written, tokens joined by one blank; "" for null.
std::string render_condition_text(const models::Expression* condition);

}  // namespace ostrevan::analysis::program_flow
