#pragma once

// STRING and UNSTRING statement parsers.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/models/statements_data.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

// The scope terminators that end an overflow body: "END-STRING" and "END-UNSTRING".
const _utils::WordSet& OVERFLOW_CLAUSE_STOP();

// The statements of one ON OVERFLOW or NOT ON OVERFLOW body, the cursor on its first token,
// parsed through the registry the stream carries; possibly empty.
models::StatementList _parse_overflow_stmts(core::ITokenStream& token_stream);

// STRING {operand ... DELIMITED [BY] {operand | SIZE}} ... INTO target [[WITH] POINTER field]
//   [[ON] OVERFLOW statements] [NOT [ON] OVERFLOW statements] [END-STRING]
//
// Each operand is read whole (qualified, subscripted, reference-modified). Records what it
// recognises and drops every other token up to the end of the statement.
class StringStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "StringStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// UNSTRING source [DELIMITED [BY] [ALL] delimiter {OR [ALL] delimiter}...]
//   INTO {target [DELIMITER [IN] field] [COUNT [IN] field]}... [[WITH] POINTER field]
//   [TALLYING [IN] field] [[ON] OVERFLOW statements] [NOT [ON] OVERFLOW statements]
//   [END-UNSTRING]
//
// Each operand is read whole (qualified, subscripted, reference-modified). Records what it
// recognises and drops every other token up to the end of the statement.
class UnstringStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "UnstringStatementParser"; }

  // Reads the receiving fields, the cursor right after INTO, and leaves the cursor on the token
  // that ended the list.
  static void _parse_into_targets(core::ITokenStream& token_stream,
                                  models::UnstringStatement& stmt);

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
