/*
 * Builds one program model and prints its name as JSON, exercising the installed headers from a
 * separate consumer.
 */
#include <iostream>

#include "ostrevan/core/json.hpp"
#include "ostrevan/models/program.hpp"

int main() {
  auto program = std::make_shared<ostrevan::models::CobolProgram>("HELLO");
  nlohmann::ordered_json out;
  out["program_name"] = program->program_name.value_or("");
  std::cout << ostrevan::core::json::dumps(out) << "\n";
  return 0;
}
