#pragma once

// EXEC SQL, EXEC CICS and EXEC DLI blocks as statement nodes, in either division.

#include <optional>
#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::parsers::embedded {

// The node of an EXEC block whose text (the EXEC_BLOCK token's value) is `block_text`: an
// ExecSQLStatement (or DeclareTableStatement), ExecCICSStatement or ExecDLIStatement; null for
// any other language.
models::NodePtr parse_exec_block(std::string_view block_text,
                                 std::optional<models::SourceLocation> location);

// True when `token` is an EXEC block of SQL, CICS or DLI.
bool is_known_exec_block(const lexer::Token& token);

// The first word of an EXEC block's text upper-cased: "SQL", "CICS", "DLI", ...
std::string exec_language(std::string_view block_text);

// EXEC SQL|CICS|DLI ... END-EXEC [.]
class ExecStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "ExecStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::embedded
