#pragma once

// Helpers shared by the control-flow statement parsers' sources.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_flow.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_conditions.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements::flow_detail {

// Node creation, words and operands as the other statement parsers read them.
using _clauses::record_operand;
using _clauses::skip_commas;
using _clauses::start_statement;
using _clauses::take_word;
using _clauses::word_at;

// Sends a warning about the token `at` (its location goes with the text) to the host of the
// stream's context.
void warn(const core::ITokenStream& token_stream, std::string text, const lexer::Token* at);
// Reports an error through the stream's context at `location`.
void report_error(const core::ITokenStream& token_stream, const std::string& message,
                  const std::optional<models::SourceLocation>& location);

// Adds a procedure name as an operand.
void add_procedure_operand(models::Statement& statement, const _operands::ProcedureName& name);
// Adds a condition's operands and data names.
void add_references(models::Statement& statement, const _conditions::ConditionText& text);

// Reads the rest of a PERFORM after its verb: the procedure and THRU range of an out-of-line
// PERFORM and the loop phrase. Sets is_inline when no procedure is named.
void read_perform_head(core::ITokenStream& token_stream, models::PerformStatement& perform);

// Reads the EVALUATE subjects after the verb, up to the first WHEN.
void read_evaluate_subjects(core::ITokenStream& token_stream, models::EvaluateStatement& evaluate);

// Reads the selectors of one WHEN phrase, the cursor just after WHEN, into `clause`.
void read_when_selectors(core::ITokenStream& token_stream, models::EvaluateStatement& evaluate,
                         models::WhenClause& clause);

// Reads SEARCH [ALL] table [VARYING index] after the verb.
void read_search_head(core::ITokenStream& token_stream, models::SearchStatement& search);

// Consumes a period at the cursor; true when there was one.
bool take_period(core::ITokenStream& token_stream);

}  // namespace ostrevan::parsers::statements::flow_detail
