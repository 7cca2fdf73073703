#pragma once

#include <nlohmann/json.hpp>

namespace ostrevan::models {

// A position in source text: 1-based line and column; (0, 0) stands for "unknown".
struct SourceLocation {
  int line = 0;
  int column = 0;

  constexpr SourceLocation() = default;
  constexpr SourceLocation(int line_, int column_) : line(line_), column(column_) {}

  nlohmann::ordered_json to_dict() const { return {{"line", line}, {"column", column}}; }
  friend constexpr bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

}  // namespace ostrevan::models
