#pragma once

// Conditions and expressions of the PROCEDURE DIVISION, kept as their source text.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostrevan::models {

// An expression as written: an identifier, a literal or an arithmetic expression (EVALUATE
// subjects, PERFORM ... TIMES counts). The text is the source tokens joined by one blank, with
// no blank inside parentheses or before a subscript ("A + B(I) * 2", "FUNCTION MAX(A, B)");
// literals keep their quotes.
class Expression {
 public:
  Expression() = default;
  Expression(std::string text, std::vector<std::string> data_names)
      : text_(std::move(text)), data_names_(std::move(data_names)) {}
  virtual ~Expression() = default;

  // "Expression" or "Condition": the value of the "type" key of to_dict().
  virtual std::string_view class_name() const { return "Expression"; }

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  // The data names the text refers to, as written and in source order (qualifiers and names
  // in subscripts included, duplicates kept). Condition names count as data names.
  const std::vector<std::string>& referenced_data_names() const { return data_names_; }

  // {"type": class_name(), "text": text()}.
  nlohmann::ordered_json to_dict() const;

 private:
  std::string text_;
  std::vector<std::string> data_names_;
};
using ExpressionPtr = std::shared_ptr<Expression>;

// A condition as written (IF, UNTIL, WHEN, SEARCH WHEN): relation, class, sign and
// condition-name conditions, NOT, AND, OR, parentheses and abbreviated combined relations
// ("A = 1 OR 2") are all kept in the text ("WS-A NOT = SPACES AND (B > 1 OR C)").
class Condition : public Expression {
 public:
  using Expression::Expression;
  std::string_view class_name() const override { return "Condition"; }
};
using ConditionPtr = std::shared_ptr<Condition>;

}  // namespace ostrevan::models
