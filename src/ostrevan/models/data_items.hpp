#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

struct PictureClause {
  std::string pattern;
};

// A data description entry; subordinate entries are its children.
class CobolDataItem : public ASTNode {
 public:
  explicit CobolDataItem(std::optional<std::string> name = std::nullopt, int level = 1,
                         std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location), name(std::move(name)), level(level) {}
  std::string_view class_name() const override { return "CobolDataItem"; }

  std::optional<std::string> name;
  int level = 1;
  std::optional<PictureClause> picture_clause;
  std::string usage = "DISPLAY";
  // The VALUE literal as written (quotes kept), or a figurative constant's word.
  std::optional<std::string> value_clause;
};
using DataItemPtr = std::shared_ptr<CobolDataItem>;

}  // namespace ostrevan::models
