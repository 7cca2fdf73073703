#pragma once

// Report sections of the analyze example built from the dynamic CALL analysis.

#include <nlohmann/json.hpp>

#include "ostrevan/models/program.hpp"

namespace analyze_sections {

// Each dynamic CALL with the values the dynamic CALL analysis gave it: {"target", "line",
// "possible_values", "possible_values_incomplete"}.
nlohmann::ordered_json describe_dynamic_calls(const ostrevan::models::CobolProgram& program);

}  // namespace analyze_sections
