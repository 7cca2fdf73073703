/*
 * Turns the tokens of a condition or expression into one canonical text with its operands and data
 * names. read_condition checks at every token whether the condition ends there, then offers the
 * cursor to read_operand, and takes whatever is left as an operator, connective or parenthesis.
 * ConditionJoiner spaces the pieces, and ConditionText then builds model nodes from the result.
 */
#include "ostrevan/parsers/statements/_conditions.hpp"

#include <cstddef>
#include <memory>
#include <utility>

#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"

namespace ostrevan::parsers::statements::_conditions {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

bool is_word(const Token* token, std::string_view upper) {
  return token != nullptr && token->type == TokenType::IDENTIFIER && _utils::has_text(token) &&
         _utils::value_upper_is(*token, upper);
}

// True when the condition ends at the cursor whatever the parenthesis depth.
bool ends_condition(const ITokenStream& token_stream, const Token& token) {
  if (token.type == TokenType::PERIOD || _utils::is_statement_boundary(token)) return true;
  if (is_word(&token, "NEXT") && is_word(token_stream.peek(1), "SENTENCE")) return true;
  if (token.type != TokenType::IDENTIFIER) return false;
  return _utils::detail::at_program_or_division_end(token_stream) ||
         _utils::looks_like_paragraph_boundary(token_stream);
}

bool is_stop_word(const Token& token, const _utils::WordSet& stop_words) {
  // A quoted 'THEN' is data, so string literals are ruled out before the word is compared.
  if (!_utils::has_text(&token) || token.type == TokenType::STRING_LITERAL) return false;
  const _utils::UpperWord upper(token);
  return upper == "THEN" || stop_words.count(upper.view()) != 0;
}

class ConditionJoiner {
 public:
  void append(std::string_view piece) {
    if (piece.empty()) return;
    // A blank does go before "(", since subscript parentheses arrive inside an operand's own text:
    // the pieces NOT, "(", "A", ")" give "NOT (A)".
    if (!out_.empty() && piece != ")" && !after_open_) out_ += ' ';
    out_ += piece;
    after_open_ = piece == "(";
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool after_open_ = false;
};

}  // namespace

models::ConditionPtr ConditionText::to_condition() const {
  if (empty()) return nullptr;
  return models::make_node<models::Condition>(text, data_names);
}

models::ExpressionPtr ConditionText::to_expression() const {
  if (empty()) return nullptr;
  return models::make_node<models::Expression>(text, data_names);
}

ConditionText read_condition(ITokenStream& token_stream, const _utils::WordSet& stop_words) {
  ConditionText out;
  ConditionJoiner text;
  std::size_t depth = 0;
  while (const Token* token = token_stream.peek()) {
    if (ends_condition(token_stream, *token)) break;
    if (depth == 0 && is_stop_word(*token, stop_words)) break;
    if (!out.location) out.location = token->location;
    // Operands go before the parenthesis test, so the parentheses of T(I) are consumed with the
    // operand and never change `depth`.
    if (std::optional<_operands::Operand> operand = _operands::read_operand(token_stream)) {
      // The text is appended first because the next line moves it away.
      text.append(operand->text);
      out.operands.push_back(std::move(operand->text));
      out.operand_kinds.push_back(operand->kind);
      for (std::string& name : operand->data_names)
        out.data_names.push_back(std::move(name));
      continue;
    }
    if (token->type == TokenType::LEFT_PAREN) {
      ++depth;
    } else if (token->type == TokenType::RIGHT_PAREN && depth > 0) {
      --depth;
    }
    text.append(_utils::detail::source_text(*token));
    token_stream.consume();
  }
  out.text = text.take();
  return out;
}

void append_references(const ConditionText& part, std::vector<std::string>& operands,
                       std::vector<std::string>& data_names) {
  operands.insert(operands.end(), part.operands.begin(), part.operands.end());
  data_names.insert(data_names.end(), part.data_names.begin(), part.data_names.end());
}

}  // namespace ostrevan::parsers::statements::_conditions
