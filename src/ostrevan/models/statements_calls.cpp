/*
 * Fills call, sort, merge and open nodes phrase by phrase and lists a call's handler bodies. The
 * add methods append, so keys, parameters and files keep call order, while the set methods
 * overwrite.
 */
#include "ostrevan/models/statements_calls.hpp"

namespace ostrevan::models {

// The statement walk reads these three members directly, in this same order, so a change here has
// to be made there too. A present but empty body is still listed, and the pointers lead into this
// node.
std::vector<Statement::Body> CallStatement::bodies() const {
  std::vector<Body> out;
  if (on_overflow) out.push_back({"on_overflow", &*on_overflow});
  if (on_exception) out.push_back({"on_exception", &*on_exception});
  if (not_on_exception) out.push_back({"not_on_exception", &*not_on_exception});
  return out;
}

void CallStatement::set_called_program(std::string name, bool dynamic) {
  called_program = std::move(name);
  is_dynamic = dynamic;
}

void CallStatement::add_using_parameter(std::string name, std::string passing_mode) {
  // A USING phrase rarely stops at one operand: one allocation serves the usual few.
  if (using_parameters.empty()) using_parameters.reserve(4);
  using_parameters.push_back({std::move(name), std::move(passing_mode)});
}

void SortStatement::add_key(std::string field, std::string order) {
  keys.push_back({std::move(field), std::move(order)});
}

void SortStatement::set_input_procedure(std::string name, std::optional<std::string> thru) {
  input_procedure = std::move(name);
  input_procedure_thru = std::move(thru);
}

void SortStatement::set_output_procedure(std::string name, std::optional<std::string> thru) {
  output_procedure = std::move(name);
  output_procedure_thru = std::move(thru);
}

void MergeStatement::add_key(std::string field, std::string order) {
  keys.push_back({std::move(field), std::move(order)});
}

void MergeStatement::set_output_procedure(std::string name, std::optional<std::string> thru) {
  output_procedure = std::move(name);
  output_procedure_thru = std::move(thru);
}

void IOOpenStatement::add_file(std::string name, std::optional<std::string> mode) {
  file_names.push_back(std::move(name));
  file_modes.push_back(std::move(mode));
  // The empty list keeps the three vectors equally long and gives add_file_option its target:
  // adding A, then B, then LOCK leaves {} for A and {LOCK} for B.
  file_options.emplace_back();
}

void IOOpenStatement::add_file_option(std::string option) {
  if (!file_options.empty()) file_options.back().push_back(std::move(option));
}

}  // namespace ostrevan::models
