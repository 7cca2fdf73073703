// The heads of the compound control-flow statements (PERFORM loop phrases, EVALUATE subjects
// and WHEN selectors, SEARCH table) and the helpers the control-flow parsers share.

#include <utility>

#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/parsers/statements/flow_internal.hpp"

namespace ostrevan::parsers::statements::flow_detail {

namespace {

using _conditions::ConditionText;
using _operands::OperandKind;
using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::EvaluateStatement;
using models::PerformStatement;
using models::WhenSelector;

// Reads what stands before the bodies of PERFORM, EVALUATE and SEARCH, and the selectors after
// each WHEN, filling a node that the caller has already created. Operand text mostly comes from
// read_condition, which is given a set of stop words and leaves the stop word at the cursor, where
// it decides the next branch. Operands and data names are recorded on the statement along the way.
// When a required part is missing, an error is reported and its field stays unset, so the caller
// can go on with the statement's bodies.
const _utils::WordSet& also_words() {
  static const _utils::WordSet words = {"ALSO"};
  return words;
}

// ALSO separates selectors and THRU or THROUGH makes a range, so reading 10 THRU 20 must stop
// after 10 for the range branch to be reached.
const _utils::WordSet& selector_stop_words() {
  static const _utils::WordSet words = {"ALSO", "THRU", "THROUGH"};
  return words;
}

// Serves both FROM and BY. In FROM 1 BY 2 UNTIL X > 9, the first value stops at BY and the second
// at UNTIL. AFTER is included so that a phrase lacking UNTIL does not run into the next one.
const _utils::WordSet& varying_from_stops() {
  static const _utils::WordSet words = {"BY", "UNTIL", "AFTER"};
  return words;
}

// Without this stop, the condition of one VARYING phrase would be read on into the AFTER phrase
// that follows it.
const _utils::WordSet& varying_until_stops() {
  static const _utils::WordSet words = {"AFTER"};
  return words;
}

// A count, FROM or BY operand: what the condition reader takes up to `stops`.
std::string read_phrase_value(ITokenStream& token_stream, PerformStatement& perform,
                              const _utils::WordSet& stops) {
  ConditionText value = _conditions::read_condition(token_stream, stops);
  // References are recorded before the text is moved out of value. An empty value is not reported
  // here.
  add_references(perform, value);
  return std::move(value.text);
}

// UNTIL condition (the cursor on UNTIL); UNTIL EXIT reads as the condition "EXIT".
models::ConditionPtr read_until(ITokenStream& token_stream, PerformStatement& perform,
                                const _utils::WordSet& stops) {
  const Token* until = token_stream.consume();
  // EXIT is tested before the condition reader runs, so it is not recorded as an operand or data
  // name of the PERFORM.
  if (word_at(token_stream, "EXIT")) {
    token_stream.consume();
    return models::make_node<models::Condition>("EXIT", std::vector<std::string>{});
  }
  ConditionText condition = _conditions::read_condition(token_stream, stops);
  if (condition.empty()) {
    report_error(token_stream, "PERFORM UNTIL requires a condition", until->location);
    return nullptr;
  }
  add_references(perform, condition);
  return condition.to_condition();
}

// [WITH] TEST BEFORE|AFTER.
void read_test_phrase(ITokenStream& token_stream, PerformStatement& perform) {
  // TEST is looked for one token ahead when WITH is present, and nothing is consumed until it is
  // found. A WITH that begins something else therefore stays at the cursor.
  const std::size_t offset = word_at(token_stream, "WITH") ? 1 : 0;
  if (!word_at(token_stream, "TEST", offset)) return;
  if (offset == 1) token_stream.consume();
  token_stream.consume();
  if (word_at(token_stream, "BEFORE") || word_at(token_stream, "AFTER")) {
    perform.test_position = _utils::token_value_upper(*token_stream.consume());
  } else {
    // The word after TEST is not consumed, so a loop phrase standing there can still be read.
    report_error(token_stream, "WITH TEST requires BEFORE or AFTER", perform.location);
  }
}

// One VARYING or AFTER phrase, the cursor on its keyword.
void read_varying_phrase(ITokenStream& token_stream, PerformStatement& perform) {
  const Token* keyword = token_stream.consume();
  models::PerformVarying phrase;
  if (std::optional<_operands::Operand> variable = _operands::read_operand(token_stream)) {
    record_operand(perform, *variable);
    // The operand is recorded first, because moving its text into the phrase leaves it unusable.
    phrase.variable = std::move(variable->text);
  } else {
    report_error(token_stream,
                 "PERFORM " + _utils::token_value_upper(*keyword) + " requires an identifier",
                 keyword->location);
  }
  if (take_word(token_stream, "FROM")) {
    phrase.from = read_phrase_value(token_stream, perform, varying_from_stops());
  }
  if (take_word(token_stream, "BY")) {
    phrase.by = read_phrase_value(token_stream, perform, varying_from_stops());
  }
  if (word_at(token_stream, "UNTIL")) {
    phrase.until = read_until(token_stream, perform, varying_until_stops());
  } else {
    report_error(token_stream, "PERFORM VARYING requires UNTIL", keyword->location);
  }
  // Added even when parts are missing. read_perform_head relies on this when it takes
  // varying.front() after the first phrase.
  perform.varying.push_back(std::move(phrase));
}

bool at_procedure_name(const ITokenStream& token_stream) {
  const Token* token = token_stream.peek();
  if (token == nullptr || !_utils::has_text(token)) return false;
  // COBOL allows procedure names made only of digits, so 100 is accepted here, while 1.5 is not
  // because of its decimal point.
  if (token->type == TokenType::NUMERIC_LITERAL)
    return token->value->find_first_not_of("0123456789") == std::string::npos;
  return _operands::is_name_token(*token);
}

bool is_literal_kind(OperandKind kind) {
  return kind == OperandKind::literal || kind == OperandKind::figurative;
}

// The selector that `read` holds alone: an operand by its kind, anything longer a condition.
void classify_selector(const ConditionText& read, bool subject_is_truth_value,
                       WhenSelector& selector) {
  // The read is a lone operand only if it has one operand and that operand is the whole text. WS-A
  // passes; WS-A > 5 does not, as its text is longer than any operand in it.
  const bool single_operand = read.operands.size() == 1 && read.operands.front() == read.text;
  // Against a TRUE or FALSE subject even a lone name is a condition: in EVALUATE TRUE WHEN
  // FILE-OK, the name is tested for truth and not compared as a value.
  if (subject_is_truth_value || !single_operand) {
    selector.type = "Condition";
    return;
  }
  selector.type = is_literal_kind(read.operand_kinds.front()) ? "Literal" : "Identifier";
  selector.value = read.text;
}

bool subject_is_truth_value(const EvaluateStatement& evaluate, std::size_t position) {
  // A WHEN may list more selectors than there are subjects. The extra ones are classified by their
  // own form.
  if (position >= evaluate.subjects.size()) return false;
  const auto* word = std::get_if<std::string>(&evaluate.subjects[position]);
  // The exact comparison works because read_evaluate_subjects stores these two words in upper
  // case. Other subjects are stored as expressions, for which get_if gives null.
  return word != nullptr && (*word == "TRUE" || *word == "FALSE");
}

}  // namespace

bool take_period(ITokenStream& token_stream) {
  return _utils::consume_period(token_stream);
}

// Without a parse context the warning is dropped silently. A null token gives a warning with no
// location.
void warn(const ITokenStream& token_stream, std::string text, const Token* at) {
  if (const auto context = _utils::get_parse_context(token_stream)) {
    core::send_host_diagnostic(
        context->host,
        core::Diagnostic::warning(core::DiagnosticCode::parser_warning, std::move(text),
                                  at != nullptr ? at->location : std::nullopt));
  }
}

void report_error(const ITokenStream& token_stream, const std::string& message,
                  const std::optional<models::SourceLocation>& location) {
  // An absent location is reported as 0, 0.
  _utils::report_parse_error(_utils::get_parse_context(token_stream), message,
                             location.value_or(models::SourceLocation(0, 0)));
}

void add_procedure_operand(models::Statement& statement, const _operands::ProcedureName& name) {
  if (!statement.operands) statement.operands.emplace();
  statement.operands->push_back(name.text());
}

void add_references(models::Statement& statement, const ConditionText& text) {
  // The operand list is created even when the text adds nothing to it, so it is present after any
  // call.
  if (!statement.operands) statement.operands.emplace();
  _conditions::append_references(text, *statement.operands, statement.data_references);
}

void read_perform_head(ITokenStream& token_stream, PerformStatement& perform) {
  // Decides between a count and a procedure, since digits or a name could be either. PERFORM 5
  // TIMES has TIMES as its second word and is inline, while PERFORM PARA-A 5 TIMES has 5 there, so
  // PARA-A is the target and the count is read further down.
  const bool count_first = word_at(token_stream, "TIMES", 1);
  if (at_procedure_name(token_stream) && !count_first &&
      !_utils::looks_like_paragraph_boundary(token_stream)) {
    // Dereferenced unchecked, relying on at_procedure_name having accepted the token.
    _operands::ProcedureName target = *_operands::read_procedure_name(token_stream);
    // The operand text is built before the name is moved out of target.
    add_procedure_operand(perform, target);
    perform.target_paragraph = std::move(target.name);
    if (word_at(token_stream, "THRU") || word_at(token_stream, "THROUGH")) {
      const Token* thru = token_stream.consume();
      if (std::optional<_operands::ProcedureName> end =
              _operands::read_procedure_name(token_stream)) {
        add_procedure_operand(perform, *end);
        perform.thru_paragraph = std::move(end->name);
      } else {
        report_error(token_stream, "PERFORM THRU requires a procedure name", thru->location);
      }
    }
  } else {
    // open_statement reads this flag to decide whether to open a body that runs to END-PERFORM.
    perform.is_inline = true;
  }

  read_test_phrase(token_stream, perform);
  if (word_at(token_stream, "UNTIL")) {
    perform.perform_type = "UNTIL";
    perform.until_condition = read_until(token_stream, perform, {});
  } else if (word_at(token_stream, "VARYING")) {
    perform.perform_type = "VARYING";
    read_varying_phrase(token_stream, perform);
    while (word_at(token_stream, "AFTER"))
      read_varying_phrase(token_stream, perform);
    // The first phrase is the outermost loop, so its condition also serves as that of the
    // statement. It is null when that phrase had no valid UNTIL.
    perform.until_condition = perform.varying.front().until;
  } else if (_operands::at_operand(token_stream) &&
             !_utils::looks_like_paragraph_boundary(token_stream)) {
    std::optional<_operands::Operand> count = _operands::read_operand(token_stream);
    record_operand(perform, *count);
    if (take_word(token_stream, "TIMES")) {
      perform.perform_type = "TIMES";
      perform.times = std::move(count->text);
    } else {
      // The operand stays consumed and recorded, but perform_type and times are not set.
      report_error(token_stream, "PERFORM " + count->text + " requires TIMES", count->location);
    }
  }
  // WITH TEST after the count is not COBOL, but costs nothing to accept.
  if (!perform.test_position) read_test_phrase(token_stream, perform);
}

void read_evaluate_subjects(ITokenStream& token_stream, EvaluateStatement& evaluate) {
  while (const Token* token = token_stream.peek()) {
    if (word_at(token_stream, "TRUE") || word_at(token_stream, "FALSE")) {
      evaluate.subjects.emplace_back(_utils::token_value_upper(*token));
      token_stream.consume();
    } else {
      ConditionText subject = _conditions::read_condition(token_stream, also_words());
      if (subject.empty()) {
        report_error(token_stream, "EVALUATE requires a subject", token->location);
        // Subjects read before the missing one are kept, as in EVALUATE A ALSO with nothing after
        // it.
        return;
      }
      add_references(evaluate, subject);
      evaluate.subjects.emplace_back(subject.to_expression());
    }
    if (!take_word(token_stream, "ALSO")) return;
  }
}

void read_when_selectors(ITokenStream& token_stream, EvaluateStatement& evaluate,
                         models::WhenClause& clause) {
  // Pairs each selector with the subject at the same place: in EVALUATE TRUE ALSO B WHEN X ALSO Y,
  // X is judged against TRUE and Y against B.
  std::size_t position = 0;
  while (const Token* token = token_stream.peek()) {
    WhenSelector selector;
    std::string prefix;
    if (token->type == TokenType::NOT || word_at(token_stream, "NOT")) {
      selector.negated = true;
      // The source spelling of NOT is kept for the selector's text, while negated carries its
      // meaning.
      prefix = std::string(*token->value) + " ";
      token_stream.consume();
      token = token_stream.peek();
      // A NOT at the end of the source adds no selector.
      if (token == nullptr) break;
    }
    if (word_at(token_stream, "ANY")) {
      selector.type = "Any";
      selector.text = prefix + std::string(*token_stream.consume()->value);
    } else if (word_at(token_stream, "TRUE") || word_at(token_stream, "FALSE")) {
      selector.type = "Literal";
      selector.value = _utils::token_value_upper(*token);
      selector.text = prefix + std::string(*token_stream.consume()->value);
    } else {
      ConditionText first = _conditions::read_condition(token_stream, selector_stop_words());
      if (first.empty()) {
        report_error(token_stream, "WHEN requires a selector", token->location);
        break;
      }
      add_references(evaluate, first);
      if (word_at(token_stream, "THRU") || word_at(token_stream, "THROUGH")) {
        const std::string thru(*token_stream.consume()->value);
        // THRU is no longer a stop word here, since a range has just one. NOT 10 THRU 20 gives
        // start 10, end 20, negated set and the full phrase as text.
        ConditionText last = _conditions::read_condition(token_stream, also_words());
        add_references(evaluate, last);
        selector.type = "Range";
        selector.start = first.text;
        selector.end = last.text;
        selector.text = prefix + first.text + " " + thru + " " + last.text;
      } else {
        classify_selector(first, subject_is_truth_value(evaluate, position), selector);
        selector.text = prefix + first.text;
      }
    }
    clause.selectors.push_back(std::move(selector));
    ++position;
    if (!take_word(token_stream, "ALSO")) break;
  }
  // Consecutive WHEN phrases can share one clause and its selector list, and the sizes show where
  // each phrase ends. WHEN 1 ALSO 2 WHEN 3 ALSO 4 gives four selectors and the sizes 2 and 2. A
  // phrase whose first selector is missing records 0.
  clause.phrase_sizes.push_back(position);
}

void read_search_head(ITokenStream& token_stream, models::SearchStatement& search) {
  if (take_word(token_stream, "ALL")) {
    search.search_all = true;
    // Replaces the plain SEARCH type that the node was created with.
    search.statement_type = "SEARCH ALL";
  }
  if (std::optional<_operands::Operand> table = _operands::read_operand(token_stream)) {
    record_operand(search, *table);
    search.table_name = std::move(table->text);
  } else {
    report_error(token_stream, "SEARCH requires a table name", search.location);
  }
  // Accepted after SEARCH ALL too. The cursor is then left at AT END or WHEN, which the body loop
  // reads.
  if (take_word(token_stream, "VARYING")) {
    if (std::optional<_operands::Operand> index = _operands::read_operand(token_stream)) {
      record_operand(search, *index);
      search.varying_index = std::move(index->text);
    } else {
      report_error(token_stream, "SEARCH VARYING requires an index or identifier", search.location);
    }
  }
}

}  // namespace ostrevan::parsers::statements::flow_detail
