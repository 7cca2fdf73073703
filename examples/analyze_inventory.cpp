/*
 * Turns one parsed program into three JSON values, built afresh on each call and returned by
 * value. Two functions run an analyzer, convert its result with to_dict() and then add members of
 * their own; the third walks the statements of the procedure division and keeps the dynamic CALLs.
 * They share no state and take the program as const. The third copies the CALL values it finds in
 * the tree and works none out, so whatever fills them in has to run first.
 */
#include "analyze_inventory.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/analysis/tarnobel.hpp"
#include "ostrevan/analysis/vostrand.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements_calls.hpp"

namespace analyze_inventory {

using Json = nlohmann::ordered_json;

Json describe_ims(const ostrevan::models::CobolProgram& program) {
  namespace vostrand = ostrevan::analysis::vostrand;
  vostrand::Vostrand analyzer;
  const std::vector<vostrand::IMSDLICall> calls = analyzer.analyze_all(program);
  Json entries = Json::array();
  // Entry points are read from the program itself, while the segment names below are gathered from
  // `calls`.
  for (const auto& entry : vostrand::Vostrand::get_entry_points(program))
    entries.push_back(entry.to_dict());
  Json listed = Json::array();
  for (const auto& call : calls) {
    Json record = call.to_dict();
    // A call without a primary segment still gets the key, with null, so each record has the same
    // member.
    const std::optional<std::string> primary = call.primary_segment();
    record["primary_segment"] = primary ? Json(*primary) : Json(nullptr);
    listed.push_back(std::move(record));
  }
  return {{"entry_points", std::move(entries)},
          {"calls", std::move(listed)},
          {"segment_names", vostrand::Vostrand::get_all_segment_names(calls)}};
}

Json describe_host_variables(const ostrevan::models::CobolProgram& program) {
  // The report lives only while the program does: borrow the program, share no ownership.
  const std::shared_ptr<const ostrevan::models::ASTNode> borrowed(
      std::shared_ptr<const ostrevan::models::ASTNode>(), &program);
  const auto report = ostrevan::analysis::tarnobel::HostVariableResolver().resolve(borrowed);
  Json out = report.to_dict();
  for (const auto& [name, info] : report.resolved) {
    // A variable without a data item keeps this null. A matched item can still lack parts: level 5
    // with neither name nor location gives {"name": null, "level": 5, "line": null}.
    Json item = nullptr;
    if (info.data_item) {
      item = {{"name", info.data_item->name ? Json(*info.data_item->name) : Json(nullptr)},
              {"level", info.data_item->level},
              {"line",
               info.data_item->location ? Json(info.data_item->location->line) : Json(nullptr)}};
    }
    out["resolved"][name]["data_item"] = std::move(item);
  }
  return out;
}

Json describe_dynamic_calls(const ostrevan::models::CobolProgram& program) {
  Json calls = Json::array();
  ostrevan::models::for_each_statement(
      program.procedure_division.get(), [&](const ostrevan::models::ASTNode& statement) {
        const auto* call = dynamic_cast<const ostrevan::models::CallStatement*>(&statement);
        if (call == nullptr || !call->is_dynamic) return;
        // A flag that is missing or not a boolean reads as false. The end test comes first because
        // the end iterator must not be dereferenced.
        const auto incomplete = call->metadata.find("possible_values_incomplete");
        calls.push_back(
            {{"target", call->called_program ? Json(*call->called_program) : Json(nullptr)},
             {"line", call->location ? Json(call->location->line) : Json(nullptr)},
             {"possible_values", call->possible_values},
             {"possible_values_incomplete", incomplete != call->metadata.end() &&
                                                incomplete->is_boolean() &&
                                                incomplete->get<bool>()}});
      });
  return calls;
}

}  // namespace analyze_inventory
