/*
 * Builds the JSON form of a source position, with line before column.
 */
#include "ostrevan/core/source_location.hpp"

#include <nlohmann/json.hpp>

namespace ostrevan::core {

nlohmann::ordered_json SourceLocation::to_dict() const {
  return {{"line", line}, {"column", column}};
}

}  // namespace ostrevan::core
