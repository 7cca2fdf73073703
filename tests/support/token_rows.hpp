#pragma once

// Expected lexer output as rows of type, value, line, column and raw text, compared token by
// token.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ostrevan/lexer.hpp"

namespace ostrevan::test_support {

struct TokenRow {
  lexer::TokenType type;
  std::string value;
  int line;
  int column;
  std::optional<std::string> raw = std::nullopt;
};

// "TYPE [value] at line:column", then " raw [text]" when the token keeps its raw text.
inline std::string describe_token(const lexer::Token& token) {
  std::ostringstream out;
  out << lexer::name(token.type) << " [" << token.value.value_or("<none>") << "] at "
      << (token.location ? token.location->line : -1) << ":"
      << (token.location ? token.location->column : -1);
  if (token.raw_value) out << " raw [" << *token.raw_value << "]";
  return out.str();
}

inline std::string describe_token(const TokenRow& row) {
  const lexer::Token token{row.type, row.value,
                           row.raw ? lexer::TokenText(*row.raw) : lexer::TokenText(),
                           core::SourceLocation{row.line, row.column}};
  return describe_token(token);
}

// Compares the whole token list; a row's raw text is checked only when the row gives one.
inline void expect_tokens(const lexer::LexResult& result, const std::vector<TokenRow>& rows) {
  std::ostringstream actual;
  for (const lexer::Token& token : result.tokens)
    actual << "  " << describe_token(token) << "\n";
  ASSERT_EQ(result.tokens.size(), rows.size()) << "tokens:\n" << actual.str();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const lexer::Token& token = result.tokens[i];
    const TokenRow& row = rows[i];
    const bool same = token.type == row.type && token.value == row.value && token.location &&
                      token.location->line == row.line && token.location->column == row.column &&
                      (!row.raw || token.raw_value == row.raw);
    EXPECT_TRUE(same) << "token " << i << ": expected " << describe_token(row) << ", got "
                      << describe_token(token) << "\ntokens:\n"
                      << actual.str();
  }
}

inline void expect_no_diagnostics(const lexer::LexResult& result) {
  for (const auto& diagnostic : result.diagnostics)
    ADD_FAILURE() << "unexpected diagnostic " << diagnostic.text();
}

}  // namespace ostrevan::test_support
