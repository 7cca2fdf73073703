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
#include "ostrevan/parsers/statements/_conditions.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements::flow_detail {

// Consumes the verb and makes the node at its location, its statement_type set and its
// operands present.
template <class T>
std::shared_ptr<T> start_statement(core::ITokenStream& token_stream, std::string statement_type) {
  const lexer::Token* verb = token_stream.consume();
  auto node = core::create_node<T>(_utils::token_location(verb));
  node->statement_type = std::move(statement_type);
  node->operands.emplace();
  return node;
}

// True when the token at `offset` is the word `upper` (any token type, any case).
bool word_at(const core::ITokenStream& token_stream, std::string_view upper,
             std::size_t offset = 0);
// Consumes the word `upper` at the cursor; true when it was there.
bool take_word(core::ITokenStream& token_stream, std::string_view upper);

// Sends a warning about the token `at` (its location goes with the text) to the host of the
// stream's context.
void warn(const core::ITokenStream& token_stream, std::string text, const lexer::Token* at);
// Reports an error through the stream's context at `location`.
void report_error(const core::ITokenStream& token_stream, const std::string& message,
                  const std::optional<models::SourceLocation>& location);

// Adds the operand's text to the statement's operands and its names to data_references.
void add_operand(models::Statement& statement, const _operands::Operand& operand);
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
