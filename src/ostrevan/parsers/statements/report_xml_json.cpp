/*
 * Parses the INITIATE, GENERATE, TERMINATE, XML, JSON and INVOKE statements into nodes. Each
 * parser opens its node with start_statement, tries its operands and phrases in a fixed order, and
 * closes with read_statement_end, which is told the phrases and scope terminator that apply. XML
 * and JSON share an option scan that runs between the statement's head and its exception phrases.
 * That scan has to come before the closing step, because it stops where the exception phrases
 * begin.
 */
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_compute.hpp"
#include "ostrevan/parsers/statements/_clauses.hpp"
#include "ostrevan/parsers/statements/_operands.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "ostrevan/parsers/statements/compute_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using _clauses::Phrase;
using _clauses::skip_commas;
using _clauses::take_operand;
using _clauses::take_word;
using _clauses::word_at;
using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::ExceptionStatement;

// Passed to take_operand for names that are not data items: report names and the method of INVOKE.
constexpr bool kNotData = false;

// Words of the XML and JSON options that are never operands.
const _utils::WordSet& option_words() {
  static const _utils::WordSet words = {"ATTRIBUTE",  "ATTRIBUTES",
                                        "BOOLEAN",    "CONTENT",
                                        "CONVERTING", "DETAIL",
                                        "ELEMENT",    "ENCODING",
                                        "EVERY",      "IS",
                                        "JSON",       "NAME",
                                        "NAMESPACE",  "NAMESPACE-PREFIX",
                                        "NATIONAL",   "NONNUMERIC",
                                        "NUMERIC",    "OF",
                                        "OMITTED",    "OR",
                                        "RETURNING",  "SUPPRESS",
                                        "TO",         "TYPE",
                                        "USING",      "VALIDATING",
                                        "WITH",       "XML-DECLARATION",
                                        "FILE",       "ALSO",
                                        "THROUGH",    "THRU"};
  return words;
}

// True when the XML or JSON statement's options end at the cursor.
bool options_end(const ITokenStream& ts) {
  const Token* token = ts.peek();
  // NOT ends the options by itself, before anything checks which phrase it opens.
  if (token == nullptr || token->type == TokenType::PERIOD || token->type == TokenType::NOT)
    return true;
  if (_clauses::phrase_at(ts, {Phrase::exception, Phrase::not_exception})) return true;
  // WHEN is answered before the boundary test and left to read_options, which knows whether a
  // SUPPRESS phrase has been seen.
  if (token->type == TokenType::WHEN) return false;
  if (_utils::is_statement_boundary(*token)) return true;
  // The remaining tests look for a division end or a paragraph name, which matter only when an
  // identifier stands at the cursor.
  if (token->type != TokenType::IDENTIFIER) return false;
  return _utils::detail::at_program_or_division_end(ts) ||
         _utils::looks_like_paragraph_boundary(ts);
}

// The options after the head of an XML or JSON statement: their operands are recorded, their
// words passed over. WHEN belongs to a SUPPRESS phrase only after SUPPRESS.
void read_options(ITokenStream& ts, models::Statement& stmt) {
  // Once set, this holds until the options end, so several WHEN words may follow one SUPPRESS.
  // Without SUPPRESS, a WHEN stops the scan and stays at the cursor, for instance for an enclosing
  // EVALUATE.
  bool in_suppress = false;
  while (!options_end(ts)) {
    // Not null here, since options_end is true at the end of the stream.
    const Token* token = ts.peek();
    if (token->type == TokenType::WHEN && !in_suppress) break;
    const _utils::UpperWord word(*token);
    if (word == "SUPPRESS") in_suppress = true;
    // In TYPE OF REC-A IS, the words TYPE, OF and IS are passed over and only REC-A is tried as an
    // operand.
    if (token->type == TokenType::WHEN || option_words().count(word.view()) != 0 ||
        !take_operand(ts, stmt)) {
      // The token is dropped only if the cursor has not moved. This makes each pass advance, and
      // avoids losing a second token when take_operand has already consumed something.
      if (ts.peek() == token) ts.consume();
    }
  }
}

// Pairs each exception phrase with the node field meant for its statements; `end_word` is END-XML
// or END-JSON.
void read_exception_end(ITokenStream& ts, ExceptionStatement& stmt, std::string_view end_word) {
  _clauses::read_statement_end(
      ts, stmt,
      {{Phrase::exception, &stmt.on_exception}, {Phrase::not_exception, &stmt.not_on_exception}},
      end_word);
}

// COUNT [IN] n.
std::optional<std::string> take_count_in(ITokenStream& ts, models::Statement& stmt) {
  // The result is empty both when COUNT is absent and when no operand follows it.
  if (!take_word(ts, "COUNT")) return std::nullopt;
  take_word(ts, "IN");
  return take_operand(ts, stmt);
}

// Report names one after another.
std::vector<std::string> take_report_names(ITokenStream& ts, models::Statement& stmt) {
  std::vector<std::string> names;
  for (;;) {
    skip_commas(ts);
    // The first token that is not a name ends the list, so INITIATE R1, R2 gives R1 and R2, and a
    // verb with no names gives an empty list.
    std::optional<std::string> name = take_operand(ts, stmt, kNotData);
    if (!name) return names;
    names.push_back(std::move(*name));
  }
}

// The type is checked as well as the text, so a token of another type with the same value does not
// match.
bool identifier_verb(const ITokenStream& ts, std::string_view verb) {
  const Token* token = ts.peek();
  return token != nullptr && token->type == TokenType::IDENTIFIER && word_at(ts, verb);
}

// INITIATE and TERMINATE: the verb and its report names.
template <class T>
models::NodePtr parse_report_names(ITokenStream& ts, std::string statement_type) {
  auto stmt = _clauses::start_statement<T>(ts, std::move(statement_type));
  stmt->report_names = take_report_names(ts, *stmt);
  _clauses::read_statement_end(ts, *stmt, {}, "");
  return stmt;
}

// `word` GENERATE or `word` PARSE at the cursor.
bool generate_or_parse_at(const ITokenStream& ts, std::string_view word) {
  // Looking one token further keeps a lone XML or JSON from matching. The do_parse methods rely on
  // this: when the second word is not GENERATE, they take it to be PARSE.
  return word_at(ts, word) && (word_at(ts, "GENERATE", 1) || word_at(ts, "PARSE", 1));
}

// XML GENERATE and JSON GENERATE: the target, FROM source, COUNT IN, the options, the exception
// phrases and `end_word`.
template <class T>
models::NodePtr parse_generate(ITokenStream& ts, std::string statement_type,
                               std::string_view end_word) {
  // The 2 matches the two words of the verb, such as XML GENERATE; the one-word verbs leave this
  // argument out.
  auto stmt = _clauses::start_statement<T>(ts, std::move(statement_type), 2);
  stmt->target = take_operand(ts, *stmt);
  if (take_word(ts, "FROM")) stmt->source = take_operand(ts, *stmt);
  // COUNT is not among the option words, so it has to be taken before read_options, which would
  // try it as an operand.
  stmt->count_in = take_count_in(ts, *stmt);
  read_options(ts, *stmt);
  read_exception_end(ts, *stmt, end_word);
  return stmt;
}

}  // namespace

// ---- INITIATE, GENERATE, TERMINATE ---------------------------------------------------------

bool InitiateStatementParser::matches(const ITokenStream& ts) const {
  return identifier_verb(ts, "INITIATE");
}

models::NodePtr InitiateStatementParser::do_parse(ITokenStream& ts) {
  return parse_report_names<models::InitiateStatement>(ts, "INITIATE");
}

bool GenerateStatementParser::matches(const ITokenStream& ts) const {
  return identifier_verb(ts, "GENERATE");
}

models::NodePtr GenerateStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::GenerateStatement>(ts, "GENERATE");
  // Takes a single name, where INITIATE and TERMINATE take a list.
  stmt->report_name = take_operand(ts, *stmt, kNotData);
  _clauses::read_statement_end(ts, *stmt, {}, "");
  return stmt;
}

bool TerminateStatementParser::matches(const ITokenStream& ts) const {
  return identifier_verb(ts, "TERMINATE");
}

models::NodePtr TerminateStatementParser::do_parse(ITokenStream& ts) {
  return parse_report_names<models::TerminateStatement>(ts, "TERMINATE");
}

// ---- XML GENERATE, XML PARSE ---------------------------------------------------------------

bool XmlStatementParser::matches(const ITokenStream& ts) const {
  return generate_or_parse_at(ts, "XML");
}

models::NodePtr XmlStatementParser::do_parse(ITokenStream& ts) {
  if (word_at(ts, "GENERATE", 1)) {
    return parse_generate<models::XmlGenerateStatement>(ts, "XML GENERATE", "END-XML");
  }
  auto stmt = _clauses::start_statement<models::XmlParseStatement>(ts, "XML PARSE", 2);
  stmt->source = take_operand(ts, *stmt);
  if (take_word(ts, "PROCESSING")) {
    take_word(ts, "PROCEDURE");
    take_word(ts, "IS");
    if (auto procedure = _operands::read_procedure_name(ts)) {
      stmt->processing_procedure = procedure->text();
      // read_procedure_name is not given the statement, so the name is added to the operands by
      // hand. The optional `operands` list must already hold a value at this point.
      stmt->operands->push_back(procedure->text());
    }
    if (take_word(ts, "THRU") || take_word(ts, "THROUGH")) {
      if (auto thru = _operands::read_procedure_name(ts)) {
        stmt->processing_procedure_thru = thru->text();
        stmt->operands->push_back(thru->text());
      }
    }
  }
  read_options(ts, *stmt);
  read_exception_end(ts, *stmt, "END-XML");
  return stmt;
}

// ---- JSON GENERATE, JSON PARSE -------------------------------------------------------------

bool JsonStatementParser::matches(const ITokenStream& ts) const {
  return generate_or_parse_at(ts, "JSON");
}

models::NodePtr JsonStatementParser::do_parse(ITokenStream& ts) {
  if (word_at(ts, "GENERATE", 1)) {
    return parse_generate<models::JsonGenerateStatement>(ts, "JSON GENERATE", "END-JSON");
  }
  auto stmt = _clauses::start_statement<models::JsonParseStatement>(ts, "JSON PARSE", 2);
  stmt->source = take_operand(ts, *stmt);
  // The target is set only when INTO is present; otherwise the cursor goes straight on to the
  // options.
  if (take_word(ts, "INTO")) stmt->target = take_operand(ts, *stmt);
  read_options(ts, *stmt);
  read_exception_end(ts, *stmt, "END-JSON");
  return stmt;
}

// ---- INVOKE -------------------------------------------------------------------------------

bool InvokeStatementParser::matches(const ITokenStream& ts) const {
  return _utils::matches_keyword(ts, TokenType::INVOKE, "INVOKE");
}

models::NodePtr InvokeStatementParser::do_parse(ITokenStream& ts) {
  auto stmt = _clauses::start_statement<models::InvokeStatement>(ts, "INVOKE");
  stmt->object = take_operand(ts, *stmt);
  stmt->method = take_operand(ts, *stmt, kNotData);
  if (take_word(ts, "USING")) {
    // The passing words are skipped and not kept with the argument: USING BY VALUE A B, BY
    // REFERENCE C records A, B and C. Each pass consumes something or leaves the loop, which ends
    // at the first token that is neither a passing word, a comma nor an operand.
    for (;;) {
      if (take_word(ts, "BY") || take_word(ts, "VALUE") || take_word(ts, "REFERENCE") ||
          take_word(ts, "CONTENT"))
        continue;
      if (skip_commas(ts)) continue;
      std::optional<std::string> argument = take_operand(ts, *stmt);
      if (!argument) break;
      stmt->using_parameters.push_back(std::move(*argument));
    }
  }
  // Tried only after the USING arguments, so the phrases are read in that order.
  if (take_word(ts, "RETURNING")) stmt->returning = take_operand(ts, *stmt);
  _clauses::read_statement_end(ts, *stmt, {}, "END-INVOKE");
  return stmt;
}

}  // namespace ostrevan::parsers::statements
