#pragma once

#include <nlohmann/json_fwd.hpp>

namespace ostrevan::core {

// A position in source text: 1-based line and column; (0, 0) stands for "unknown".
struct SourceLocation {
  int line = 0;
  int column = 0;

  constexpr SourceLocation() = default;
  constexpr SourceLocation(int line_, int column_) : line(line_), column(column_) {}

  // {"line": line, "column": column}.
  nlohmann::ordered_json to_dict() const;
  friend constexpr bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

}  // namespace ostrevan::core
