#pragma once

// The operand reader shared by the statement parsers: one identifier, literal, figurative
// constant or function reference at a time, as one piece of COBOL text.
//
// An identifier is read with its qualifiers (OF/IN, any number), subscripts and reference
// modifications (with or without a blank before the parenthesis) as one operand: "FLD OF GRP-A",
// "T(I, J)", "X(1:L)", "T(I)(1:2)". ADDRESS OF x, LENGTH OF x and FUNCTION f(args) are one
// operand too. Texts are canonical: words one blank apart, no blank before or inside a
// parenthesis, a blank after a comma ("ELT (1)" reads "ELT(1)").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::statements::_operands {

enum class OperandKind {
  // A data name, qualified, subscripted or reference-modified as written.
  identifier,
  // A string or numeric literal as written (quotes and prefix kept), or ALL literal.
  literal,
  // ZERO, SPACES, HIGH-VALUES, QUOTE, NULL, ... (ALL figurative is a literal).
  figurative,
  // FUNCTION name [(arguments)] [(reference modification)].
  function,
  // ADDRESS OF identifier, LENGTH OF identifier.
  special_register,
};

struct Operand {
  std::string text;
  // The operand as the statement nodes' own members keep it: a literal's value as the lexer
  // gives it (without its quotes), the text for every other kind.
  std::string value;
  OperandKind kind = OperandKind::identifier;
  // The data names the operand refers to, as written, in source order: the name, its
  // qualifiers, and the names in its subscripts and arguments.
  std::vector<std::string> data_names;
  std::optional<models::SourceLocation> location;
};

// True for an upper-cased COBOL reserved word that never names data: verbs, scope terminators,
// clause and relation words (TO, INTO, DELIMITED, POINTER, IS, GREATER, NUMERIC, ...). The
// figurative constants and FUNCTION, ADDRESS and LENGTH are reserved too.
bool is_reserved_word(std::string_view upper_word);
// True for an upper-cased figurative constant (ZERO, ZEROS, SPACE, HIGH-VALUES, NULL, ...).
bool is_figurative_constant(std::string_view upper_word);
// True when the token can name data or a procedure: an IDENTIFIER with a value that is no
// reserved word.
bool is_name_token(const lexer::Token& token);

// True when an operand begins at the cursor. Consumes nothing.
bool at_operand(const core::ITokenStream& token_stream);

// Reads the operand at the cursor; nothing (and nothing consumed) when none begins there. A
// parenthesis never closed ends at a period or at a token that begins another statement.
std::optional<Operand> read_operand(core::ITokenStream& token_stream);

// Reads the operands that follow one another at the cursor (commas between them skipped), up
// to the first token that begins none, and appends them to `out`. Stops before a paragraph or
// section header that a missing period runs into. Returns how many it read.
std::size_t read_operands(core::ITokenStream& token_stream, std::vector<Operand>& out);

// A procedure name as written: "100-INIT", or "P1 OF SECT-A" for a paragraph qualified by its
// section.
struct ProcedureName {
  std::string name;
  std::optional<std::string> section;
  std::optional<models::SourceLocation> location;

  // name, or "name OF section".
  std::string text() const;
};

// The procedure name at the cursor (a name word or an all-digit number, as in PERFORM 100)
// with its optional OF/IN section qualifier; nothing (and nothing consumed) when none begins
// there.
std::optional<ProcedureName> read_procedure_name(core::ITokenStream& token_stream);

}  // namespace ostrevan::parsers::statements::_operands
