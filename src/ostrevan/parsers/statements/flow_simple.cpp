// GO TO, ALTER, EXIT, STOP, GOBACK, CONTINUE, NEXT SENTENCE, ENTRY, CANCEL and USE.

#include <string>
#include <utility>
#include <vector>

#include "ostrevan/parsers/statements/flow_internal.hpp"
#include "ostrevan/parsers/statements/flow_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using namespace flow_detail;

// The procedure name at the cursor, unless the cursor stands on the next paragraph's header.
std::optional<_operands::ProcedureName> next_procedure_name(ITokenStream& token_stream) {
  // Commas go first so that the boundary test and the read both start at the name itself. A header
  // after a missing period stays in the stream: in GO TO P1 followed by the header P2., the second
  // call returns nothing and P2 is not taken as a target.
  skip_commas(token_stream);
  if (_utils::looks_like_paragraph_boundary(token_stream)) return std::nullopt;
  return _operands::read_procedure_name(token_stream);
}

// The operand at the cursor, unless the cursor stands on the next paragraph's header.
std::optional<_operands::Operand> next_operand(ITokenStream& token_stream) {
  skip_commas(token_stream);
  if (_utils::looks_like_paragraph_boundary(token_stream)) return std::nullopt;
  return _operands::read_operand(token_stream);
}

// A missing token or a missing location counts as a different line, so a caller that needs proof
// of sameness gets false when positions are unknown.
bool on_same_line(const Token* first, const Token* second) {
  return first != nullptr && second != nullptr && first->location && second->location &&
         first->location->line == second->location->line;
}

// Reads USE targets up to the period: file or procedure names and the mode words.
void read_use_targets(ITokenStream& token_stream, models::UseStatement& use) {
  while (const Token* token = token_stream.peek()) {
    // Besides the period, a verb or a paragraph header ends the list, so a USE without its period
    // does not absorb the code after it.
    if (token->type == TokenType::PERIOD || _utils::is_statement_boundary(*token) ||
        _utils::looks_like_paragraph_boundary(token_stream))
      break;
    const _utils::UpperWord word(*token);
    // The mode words are compared and stored in upper case, so input and INPUT give the same
    // target. They are tested before read_operand gets a chance to take them as ordinary names.
    if (word == "INPUT" || word == "OUTPUT" || word == "I-O" || word == "EXTEND") {
      use.targets.push_back(word.str());
      // operands is dereferenced without a test here and in the parsers below, which rely on
      // start_statement having created the list.
      use.operands->push_back(word.str());
      token_stream.consume();
    } else if (word == "ALL" && word_at(token_stream, "PROCEDURES", 1)) {
      // Both words are taken together and become the single target ALL PROCEDURES. An ALL without
      // PROCEDURES right after it falls through to the operand branch.
      token_stream.consume();
      token_stream.consume();
      use.targets.emplace_back("ALL PROCEDURES");
      use.operands->emplace_back("ALL PROCEDURES");
    } else if (std::optional<_operands::Operand> target = _operands::read_operand(token_stream)) {
      // The operand is recorded before its text is moved out; in the other order record_operand
      // would see a moved-from string. The same order holds wherever a text or name is moved
      // below.
      record_operand(use, *target);
      use.targets.push_back(std::move(target->text));
    } else {
      // A token that fits no branch is dropped. Without this step the cursor would stay put and
      // the loop would never end.
      token_stream.consume();
    }
  }
}

}  // namespace

// --- GO TO -----------------------------------------------------------------------------------

bool GoStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::GO, "GO");
}

// Collects all procedure names first and decides only afterwards which form was written, since
// DEPENDING comes after the names. GO TO A B DEPENDING ON X leaves target_paragraphs as A, B and
// depending_on_variable as X, with target_paragraph unset.
models::NodePtr GoStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::GoStatement>(token_stream, "GO TO");
  _utils::try_consume_keyword(token_stream, TokenType::TO, "TO");
  while (std::optional<_operands::ProcedureName> target = next_procedure_name(token_stream)) {
    add_procedure_operand(*node, *target);
    node->target_paragraphs.push_back(std::move(target->name));
  }
  if (take_word(token_stream, "DEPENDING")) {
    _utils::try_consume_keyword(token_stream, TokenType::ON, "ON");
    if (std::optional<_operands::Operand> variable = next_operand(token_stream)) {
      record_operand(*node, *variable);
      node->depending_on_variable = std::move(variable->text);
    } else {
      report_error(token_stream, "GO TO DEPENDING ON requires an identifier", node->location);
    }
    // Checked apart from the identifier, so a DEPENDING with neither names nor identifier gives
    // two reports.
    if (node->target_paragraphs.empty())
      report_error(token_stream, "GO TO DEPENDING ON requires procedure names", node->location);
  } else if (node->target_paragraphs.size() == 1) {
    // The single-target field is filled only for exactly one name without DEPENDING; the name also
    // stays in target_paragraphs. A GO TO with no name at all reaches neither branch and is
    // accepted without a report.
    node->target_paragraph = node->target_paragraphs.front();
  } else if (node->target_paragraphs.size() > 1) {
    report_error(token_stream, "GO TO with several procedures requires DEPENDING ON",
                 node->location);
  }
  take_period(token_stream);
  return node;
}

// --- ALTER -----------------------------------------------------------------------------------

bool AlterStatementParser::matches(const ITokenStream& token_stream) const {
  return word_at(token_stream, "ALTER");
}

// Each round of the loop reads one pair, so ALTER P1 TO PROCEED TO P2 P3 TO P4 yields the
// alterations P1 to P2 and P3 to P4. The node is returned even after an error, with the pairs
// completed so far.
models::NodePtr AlterStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::AlterStatement>(token_stream, "ALTER");
  while (std::optional<_operands::ProcedureName> from = next_procedure_name(token_stream)) {
    // Recorded before TO is checked, so a pair that breaks off still leaves its first procedure
    // among the operands but adds no alteration.
    add_procedure_operand(*node, *from);
    if (!_utils::try_consume_keyword(token_stream, TokenType::TO, "TO")) {
      report_error(token_stream, "ALTER requires TO after " + from->text(), from->location);
      break;
    }
    // PROCEED is optional, and its own TO is looked for only when it was present.
    if (take_word(token_stream, "PROCEED"))
      _utils::try_consume_keyword(token_stream, TokenType::TO, "TO");
    std::optional<_operands::ProcedureName> to = next_procedure_name(token_stream);
    if (!to) {
      report_error(token_stream, "ALTER requires a procedure name after TO", from->location);
      break;
    }
    add_procedure_operand(*node, *to);
    node->alterations.push_back({std::move(from->name), std::move(to->name)});
  }
  // A first pair that fails has already been reported above, so this adds a second report for the
  // statement as a whole.
  if (node->alterations.empty())
    report_error(token_stream, "ALTER requires procedure TO procedure", node->location);
  take_period(token_stream);
  return node;
}

// --- EXIT, STOP, GOBACK, CONTINUE, NEXT SENTENCE -------------------------------------------

bool ExitStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::EXIT, "EXIT");
}

models::NodePtr ExitStatementParser::do_parse(ITokenStream& token_stream) {
  // The verb token is kept before start_statement moves past it, because the PERFORM test below
  // compares its line with that of the following word.
  const Token* verb = token_stream.peek();
  auto node = start_statement<models::ExitStatement>(token_stream, "EXIT");
  // The first word that matches is consumed and ends the search, so at most one kind is taken. A
  // plain EXIT leaves exit_type unset.
  for (std::string_view kind : {"PROGRAM", "SECTION", "PARAGRAPH", "METHOD", "FUNCTION"}) {
    if (take_word(token_stream, kind)) {
      node->exit_type = std::string(kind);
      break;
    }
  }
  // PERFORM on a later line begins the next statement of a sentence without its period.
  if (!node->exit_type && word_at(token_stream, "PERFORM") &&
      on_same_line(verb, token_stream.peek())) {
    token_stream.consume();
    // CYCLE is looked for only after PERFORM has been consumed, so EXIT PERFORM CYCLE on one line
    // gives PERFORM CYCLE and EXIT PERFORM gives PERFORM.
    node->exit_type = take_word(token_stream, "CYCLE") ? "PERFORM CYCLE" : "PERFORM";
  }
  take_period(token_stream);
  return node;
}

bool StopStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::STOP, "STOP");
}

// RUN is tried before the operand branch, so it is not read as an operand. A period, a verb or the
// end of input after STOP leads to the report, and stop_type then stays unset.
models::NodePtr StopStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::StopStatement>(token_stream, "STOP");
  if (take_word(token_stream, "RUN")) {
    node->stop_type = "RUN";
  } else if (const Token* token = token_stream.peek();
             token != nullptr && token->type != TokenType::PERIOD &&
             !_utils::is_statement_boundary(*token) && _operands::at_operand(token_stream)) {
    std::optional<_operands::Operand> literal = _operands::read_operand(token_stream);
    record_operand(*node, *literal);
    node->stop_type = "LITERAL";
    node->literal = std::move(literal->text);
  } else {
    report_error(token_stream, "STOP requires RUN or a literal", node->location);
  }
  take_period(token_stream);
  return node;
}

bool GobackStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::GOBACK, "GOBACK");
}

models::NodePtr GobackStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::GobackStatement>(token_stream, "GOBACK");
  if (take_word(token_stream, "RETURNING")) {
    // The returned value goes only into the operands; no other field of the node is set from it
    // here.
    if (std::optional<_operands::Operand> value = next_operand(token_stream))
      record_operand(*node, *value);
  }
  take_period(token_stream);
  return node;
}

bool ContinueStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::CONTINUE, "CONTINUE");
}

models::NodePtr ContinueStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::ContinueStatement>(token_stream, "CONTINUE");
  take_period(token_stream);
  return node;
}

bool NextSentenceStatementParser::matches(const ITokenStream& token_stream) const {
  // Looks one token ahead as well, so a NEXT followed by some other word is not claimed by this
  // parser.
  return word_at(token_stream, "NEXT") && word_at(token_stream, "SENTENCE", 1);
}

models::NodePtr NextSentenceStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::NextSentenceStatement>(token_stream, "NEXT SENTENCE");
  // start_statement takes NEXT and this takes SENTENCE. No check is needed because matches has
  // already seen both words.
  token_stream.consume();
  take_period(token_stream);
  return node;
}

// --- ENTRY, CANCEL ---------------------------------------------------------------------------

bool EntryStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::ENTRY, "ENTRY");
}

models::NodePtr EntryStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::EntryStatement>(token_stream, "ENTRY");
  if (const Token* name = token_stream.peek();
      name != nullptr && name->type == TokenType::STRING_LITERAL) {
    // The name is kept in two forms: the token's value in entry_name, or an empty string if it has
    // none, and the source text in operands. The value is read before the token is consumed.
    node->entry_name = name->value.value_or("");
    node->operands->push_back(_utils::detail::source_text(*token_stream.consume()));
  } else {
    report_error(token_stream, "ENTRY requires a literal", node->location);
  }
  if (_utils::try_consume_keyword(token_stream, TokenType::USING, "USING")) {
    while (const Token* token = token_stream.peek()) {
      // The passing words are skipped and not kept, so USING BY REFERENCE A BY VALUE B gives the
      // parameters A and B with no record of how each is passed. BY and VALUE are tested by token
      // type and by text.
      if (token->type == TokenType::BY || token->type == TokenType::VALUE ||
          word_at(token_stream, "BY") || word_at(token_stream, "REFERENCE") ||
          word_at(token_stream, "VALUE")) {
        token_stream.consume();
        continue;
      }
      std::optional<_operands::Operand> parameter = next_operand(token_stream);
      if (!parameter) break;
      record_operand(*node, *parameter);
      node->using_parameters.push_back(std::move(parameter->text));
    }
  }
  take_period(token_stream);
  return node;
}

bool CancelStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::CANCEL, "CANCEL");
}

models::NodePtr CancelStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::CancelStatement>(token_stream, "CANCEL");
  while (true) {
    // Done here too, though next_operand also skips commas, so that a literal after a comma still
    // reaches the branch below. Otherwise the second name in CANCEL "A", "B" would be stored as
    // operand text instead of the token's value.
    skip_commas(token_stream);
    const Token* token = token_stream.peek();
    if (token != nullptr && token->type == TokenType::STRING_LITERAL) {
      node->program_names.push_back(token->value.value_or(""));
      node->operands->push_back(_utils::detail::source_text(*token_stream.consume()));
      continue;
    }
    // Handles program names held in data items. An empty result, as at a paragraph header, is the
    // only way out of the loop.
    std::optional<_operands::Operand> program = next_operand(token_stream);
    if (!program) break;
    record_operand(*node, *program);
    node->program_names.push_back(std::move(program->text));
  }
  if (node->program_names.empty())
    report_error(token_stream, "CANCEL requires a program name", node->location);
  take_period(token_stream);
  return node;
}

// --- USE -------------------------------------------------------------------------------------

bool UseStatementParser::matches(const ITokenStream& token_stream) const {
  return word_at(token_stream, "USE");
}

// Reads the optional GLOBAL, then the words that fix use_type, then the targets. USE AFTER
// STANDARD ERROR PROCEDURE ON INPUT gives the type EXCEPTION and the target INPUT.
models::NodePtr UseStatementParser::do_parse(ITokenStream& token_stream) {
  auto node = start_statement<models::UseStatement>(token_stream, "USE");
  node->is_global = take_word(token_stream, "GLOBAL");
  if (take_word(token_stream, "AFTER")) {
    take_word(token_stream, "STANDARD");
    // ERROR and EXCEPTION are synonyms and both store EXCEPTION, so later code has one value to
    // test.
    if (take_word(token_stream, "EXCEPTION") || take_word(token_stream, "ERROR")) {
      node->use_type = "EXCEPTION";
    } else {
      report_error(token_stream, "USE AFTER requires ERROR or EXCEPTION", node->location);
    }
    take_word(token_stream, "PROCEDURE");
    _utils::try_consume_keyword(token_stream, TokenType::ON, "ON");
  } else if (take_word(token_stream, "FOR")) {
    if (take_word(token_stream, "DEBUGGING")) node->use_type = "DEBUGGING";
    _utils::try_consume_keyword(token_stream, TokenType::ON, "ON");
  } else if (take_word(token_stream, "BEFORE")) {
    if (take_word(token_stream, "REPORTING")) node->use_type = "REPORTING";
  }
  // An AFTER without ERROR or EXCEPTION has been reported already and is reported here again in
  // general terms.
  if (!node->use_type)
    report_error(token_stream,
                 "USE requires AFTER ... PROCEDURE, FOR DEBUGGING or BEFORE "
                 "REPORTING",
                 node->location);
  // Runs even when no type was found, so the rest of the statement is still consumed and the
  // cursor ends at a sensible place for the next one.
  read_use_targets(token_stream, *node);
  take_period(token_stream);
  return node;
}

}  // namespace ostrevan::parsers::statements
