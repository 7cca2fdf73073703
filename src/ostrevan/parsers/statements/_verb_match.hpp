#pragma once

// The verb test every statement parser's matches() makes.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

// The answer of _utils::matches_keyword, with the token-type tests inline: the registry puts
// this question to each parser in turn for every statement. `word` is upper case, not empty.
inline bool starts_with_verb(const core::ITokenStream& token_stream, lexer::TokenType type,
                             std::string_view word) {
  const lexer::Token* token = token_stream.peek();
  if (token == nullptr) return false;
  if (token->type == type) return true;
  return token->type == lexer::TokenType::IDENTIFIER && _utils::value_upper_is(*token, word);
}

}  // namespace ostrevan::parsers::statements
