#pragma once

// CALL statement parser.

#include <string>
#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

// CALL {literal | identifier} [USING {[BY] {REFERENCE | CONTENT | VALUE}] operand}...]
//      [RETURNING id] [GIVING id] [[ON] EXCEPTION stmts] [NOT [ON] EXCEPTION stmts]
//      [[ON] OVERFLOW stmts] [END-CALL]
//
// Every operand is read whole (qualified, subscripted, reference-modified, ADDRESS OF,
// LENGTH OF, FUNCTION), a literal by its value.
// Handler statements are parsed through the registry the stream carries, so any registered
// statement, another CALL included, may stand in a handler.
class CallStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "CallStatementParser"; }

  // Parses the statements of one handler body, the cursor on its first token, up to a stop
  // word or "." (left in the stream), or through the first statement closed by a period.
  models::StatementList _parse_nested_stmts(core::ITokenStream& token_stream,
                                            const _utils::WordSet& stop_at);
  // Reports `token` as an unsupported verb and skips it with its operands.
  void _warn_and_skip_handler_statement(core::ITokenStream& token_stream, const lexer::Token* token,
                                        const _utils::WordSet& stop_at);
  // Reads one USING phrase, the cursor right after USING, into `stmt`.
  void _parse_using_clause(core::ITokenStream& token_stream, models::CallStatement& stmt);

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
