#pragma once

// The condition and expression reader shared by the statement parsers.

#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/conditions.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements::_conditions {

// A condition or expression as read: its text (tokens one blank apart, no blank inside
// parentheses, operands in the canonical form of the operand reader), its operands and the
// data names it refers to.
struct ConditionText {
  std::string text;
  // The operand texts in source order, one per operand (literals and figurative constants
  // included).
  std::vector<std::string> operands;
  // The kind of each operand, parallel to `operands`.
  std::vector<_operands::OperandKind> operand_kinds;
  std::vector<std::string> data_names;
  std::optional<models::SourceLocation> location;

  bool empty() const { return text.empty(); }
  // The model node; null when nothing was read.
  models::ConditionPtr to_condition() const;
  models::ExpressionPtr to_expression() const;
};

// Reads a condition, or an arithmetic expression, from the cursor up to where COBOL ends it:
// a period, a token that begins another statement or closes an enclosing one (a verb, an EXEC
// block, ELSE, WHEN, a scope terminator), THEN, NEXT SENTENCE, a paragraph or section header,
// the end of the program or division, or, outside parentheses, a word of `stop_words` (ALSO,
// THRU, AFTER, FROM, BY, ...). The token that ends it stays in the stream.
ConditionText read_condition(core::ITokenStream& token_stream,
                             const _utils::WordSet& stop_words = {});

// Appends the operands and data names of `part` to the statement's lists.
void append_references(const ConditionText& part, std::vector<std::string>& operands,
                       std::vector<std::string>& data_names);

}  // namespace ostrevan::parsers::statements::_conditions
