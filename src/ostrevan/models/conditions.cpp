/*
 * Builds an expression's JSON form; the virtual class_name() makes a Condition report "Condition".
 */
#include "ostrevan/models/conditions.hpp"

namespace ostrevan::models {

nlohmann::ordered_json Expression::to_dict() const {
  return {{"type", std::string(class_name())}, {"text", text_}};
}

}  // namespace ostrevan::models
