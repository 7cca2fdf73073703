#pragma once

// The inventories analyze prints per program: IMS DL/I calls, SQL host variables and dynamic
// CALL targets.

#include <nlohmann/json.hpp>

#include "ostrevan/models/program.hpp"

namespace analyze_inventory {

// {"entry_points": [...], "calls": [...], "segment_names": [...]}: the ENTRY 'DLITCBL'
// statements, every IMS interface CALL and EXEC DLI command with its function code and segments
// (and its "primary_segment"), and the distinct segment names.
nlohmann::ordered_json describe_ims(const ostrevan::models::CobolProgram& program);

// The host-variable report, each resolved variable with "data_item": {"name", "level", "line"}
// (or null) beside its DB2 column.
nlohmann::ordered_json describe_host_variables(const ostrevan::models::CobolProgram& program);

// Each dynamic CALL with the values the dynamic CALL analysis gave it: {"target", "line",
// "possible_values", "possible_values_incomplete"}.
nlohmann::ordered_json describe_dynamic_calls(const ostrevan::models::CobolProgram& program);

}  // namespace analyze_inventory
