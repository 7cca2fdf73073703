#pragma once

// MOVE statement parser.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

// MOVE [CORRESPONDING | CORR] source TO target [target]...
//
// The source is kept as COBOL text, literals with their quotes. A missing TO and a missing
// target are reported through the stream's parse context; the node built so far is returned.
class MoveStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "MoveStatementParser"; }

  // Consumes the source operand, up to TO or a period outside parentheses, and returns its
  // text. Also stops, outside parentheses, before a token that begins another statement or
  // closes an enclosing one, and before a paragraph header.
  std::string _parse_source(core::ITokenStream& token_stream);

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// Joins operand pieces into COBOL text: words apart, no blank inside parentheses or around a
// reference-modification colon, a blank after a comma, and a leading sign glued to its number
// ("TABLE(1, 2)", "WS-X(2:3)", "TABLE(-1)", "A - 1").
std::string _join_source_parts(const std::vector<std::string>& parts);

// Token types that end the target list: the statement verbs and GO, ELSE, WHEN, END_IF,
// END_EVALUATE, END_PERFORM, NOT, INVALID and AT.
const std::set<lexer::TokenType>& STOP_TOKEN_TYPES();
// Upper-case words that end the target list: the statement verbs and END-MOVE, ON, RETURNING,
// GIVING, END-IF, ELSE and THEN.
const _utils::WordSet& STOP_KEYWORDS();

}  // namespace ostrevan::parsers::statements
