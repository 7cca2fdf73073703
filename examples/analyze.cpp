// Builds a small syntax tree by hand and prints it as JSON.
#include <iostream>
#include <memory>

#include "ostrevan/core/json.hpp"
#include "ostrevan/models/program.hpp"

namespace {

using ostrevan::models::ASTNode;
using ostrevan::models::CobolDivision;
using ostrevan::models::CobolParagraph;
using ostrevan::models::CobolProgram;
using ostrevan::models::SourceLocation;

nlohmann::ordered_json describe(const CobolDivision& division) {
  nlohmann::ordered_json paragraphs = nlohmann::ordered_json::array();
  for (const auto& paragraph : division.paragraphs) {
    paragraphs.push_back({{"name", paragraph->paragraph_name},
                          {"location", paragraph->location->to_dict()},
                          {"statements", paragraph->statements.size()}});
  }
  return {{"division", division.name}, {"paragraphs", paragraphs}};
}

}  // namespace

int main() {
  auto program = std::make_shared<CobolProgram>("ACCTRPT");
  auto division = std::make_shared<CobolDivision>("PROCEDURE", SourceLocation(42, 8));
  division->add_paragraph(std::make_shared<CobolParagraph>("0000-START", SourceLocation(44, 8)));
  division->add_paragraph(std::make_shared<CobolParagraph>("1000-INIT", SourceLocation(49, 8)));
  program->procedure_division = division;
  program->add_child(division);

  nlohmann::ordered_json out;
  out["program_name"] = *program->program_name;
  out["procedure_division"] = describe(*division);
  std::cout << ostrevan::core::json::dumps(out, 2) << "\n";
  return 0;
}
