#include "analyze_sections.hpp"

#include "ostrevan/models/statements_calls.hpp"

namespace analyze_sections {

using Json = nlohmann::ordered_json;

Json describe_dynamic_calls(const ostrevan::models::CobolProgram& program) {
  Json calls = Json::array();
  for (const auto& statement : program.get_all_statements()) {
    const auto* call = dynamic_cast<const ostrevan::models::CallStatement*>(statement.get());
    if (call == nullptr || !call->is_dynamic) continue;
    const auto incomplete = call->metadata.find("possible_values_incomplete");
    calls.push_back(
        {{"target", call->called_program ? Json(*call->called_program) : Json(nullptr)},
         {"line", call->location ? Json(call->location->line) : Json(nullptr)},
         {"possible_values", call->possible_values},
         {"possible_values_incomplete", incomplete != call->metadata.end() &&
                                            incomplete->is_boolean() && incomplete->get<bool>()}});
  }
  return calls;
}

}  // namespace analyze_sections
