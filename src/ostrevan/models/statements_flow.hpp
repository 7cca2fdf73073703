#pragma once

// Statement nodes for control flow: IF, EVALUATE, PERFORM, GO TO, ALTER, SEARCH, EXIT, STOP,
// GOBACK, CONTINUE, NEXT SENTENCE, ENTRY, CANCEL, and USE in DECLARATIVES.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/models/conditions.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// IF condition [THEN] ... [ELSE ...] [END-IF]. NEXT SENTENCE in a branch is a
// NextSentenceStatement of that branch.
class IfStatement : public Statement {
 public:
  explicit IfStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IfStatement"; }
  // then_statements, else_statements.
  std::vector<Body> bodies() const override;

  // Absent only when the statement ended before a condition.
  ConditionPtr condition;
  StatementList then_statements;
  // Empty when there is no ELSE.
  StatementList else_statements;
};

// One EVALUATE subject: an expression (identifier, literal or arithmetic expression), or the
// plain word "TRUE" or "FALSE".
using EvaluateSubject = std::variant<ExpressionPtr, std::string>;

// The subject's text: the expression's text, or the word.
std::string subject_text(const EvaluateSubject& subject);

// One selector of a WHEN phrase, the mapping that readers of EVALUATE decisions look at.
// Keys set by type:
//   "Any"        type, text ("ANY")
//   "Literal"    type, value (a literal as written, quotes kept, a figurative constant, TRUE or
//                FALSE), text
//   "Identifier" type, value (the operand text, qualification and subscripts kept), text
//   "Range"      type, start, end (the two operands of THRU/THROUGH), text
//   "Condition"  type, text (a condition or an arithmetic expression)
// `text` is always the whole selector as written, NOT included; `negated` tells a NOT selector.
struct WhenSelector {
  std::string type;
  std::optional<std::string> value = std::nullopt;
  std::optional<std::string> start = std::nullopt;
  std::optional<std::string> end = std::nullopt;
  std::optional<std::string> text = std::nullopt;
  bool negated = false;

  // The keys above that are set, in the order type, value, start, end, text; "negated": true
  // last for a NOT selector.
  nlohmann::ordered_json to_dict() const;

  friend bool operator==(const WhenSelector&, const WhenSelector&) = default;
};

// A WHEN body with the WHEN phrases that lead to it. Consecutive WHEN phrases without
// statements between them share one body and make one clause.
struct WhenClause {
  // The selectors of every WHEN phrase of the clause in source order: the first phrase's
  // selectors (one per ALSO position) first.
  std::vector<WhenSelector> selectors;
  // How many selectors each WHEN phrase contributed, one entry per phrase ({1} for the common
  // single WHEN with one subject).
  std::vector<std::size_t> phrase_sizes;
  StatementList statements;
  std::optional<SourceLocation> location;
};

// EVALUATE subject [ALSO subject]... WHEN ... [WHEN OTHER ...] [END-EVALUATE].
class EvaluateStatement : public Statement {
 public:
  explicit EvaluateStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "EvaluateStatement"; }
  // One "when_clauses" body per clause, in order, then "default_when" when present.
  std::vector<Body> bodies() const override;

  std::vector<EvaluateSubject> subjects;
  // WHEN OTHER excluded.
  std::vector<WhenClause> when_clauses;
  // The WHEN OTHER clause (no selectors); absent when not written.
  std::optional<WhenClause> default_when;
};

// One VARYING or AFTER phrase of PERFORM ... VARYING.
struct PerformVarying {
  std::string variable;
  std::string from;
  std::string by;
  ConditionPtr until;
};

// PERFORM procedure [THRU procedure] [loop phrase], or an inline PERFORM [loop phrase] ...
// END-PERFORM.
class PerformStatement : public Statement {
 public:
  explicit PerformStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "PerformStatement"; }
  // inline_statements.
  std::vector<Body> bodies() const override;

  // The performed paragraph or section; absent for an inline PERFORM.
  std::optional<std::string> target_paragraph;
  std::optional<std::string> thru_paragraph;
  // "TIMES", "UNTIL" or "VARYING"; absent for a PERFORM without loop phrase.
  std::optional<std::string> perform_type;
  // WITH TEST BEFORE / AFTER: "BEFORE" or "AFTER"; absent when not written.
  std::optional<std::string> test_position;
  // The count of PERFORM n TIMES, as written.
  std::optional<std::string> times;
  // The UNTIL condition; for VARYING, the condition of the VARYING phrase.
  ConditionPtr until_condition;
  // The VARYING phrase, then its AFTER phrases.
  std::vector<PerformVarying> varying;
  // True for an inline PERFORM (statements up to END-PERFORM, perhaps none).
  bool is_inline = false;
  StatementList inline_statements;
};

// GO TO procedure, GO TO procedure... DEPENDING ON identifier, or a bare GO TO (set by ALTER).
class GoStatement : public Statement {
 public:
  explicit GoStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "GoStatement"; }

  // The one target of a plain GO TO; absent for DEPENDING ON and for a bare GO TO.
  std::optional<std::string> target_paragraph;
  // Every target written, in order (one for a plain GO TO).
  std::vector<std::string> target_paragraphs;
  std::optional<std::string> depending_on_variable;
};

// One "p1 TO [PROCEED TO] p2" of an ALTER statement.
struct Alteration {
  std::string from_paragraph;
  std::string to_paragraph;

  friend bool operator==(const Alteration&, const Alteration&) = default;
};

class AlterStatement : public Statement {
 public:
  explicit AlterStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "AlterStatement"; }

  std::vector<Alteration> alterations;
};

// One WHEN of a SEARCH statement: the record readers see as {"condition", "statements"}.
struct SearchWhenClause {
  // The condition as text; absent only when the WHEN ended before one.
  std::optional<std::string> condition;
  StatementList statements;
};

// SEARCH [ALL] table [VARYING index] [AT END ...] WHEN condition ... [END-SEARCH].
class SearchStatement : public Statement {
 public:
  explicit SearchStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "SearchStatement"; }
  // "at_end_clause" when present, then one "when_clauses" body per WHEN: source order.
  std::vector<Body> bodies() const override;

  std::optional<std::string> table_name;
  bool search_all = false;
  std::optional<std::string> varying_index;
  std::vector<SearchWhenClause> when_clauses;
  std::optional<StatementList> at_end_clause;
};

// EXIT [PROGRAM | SECTION | PARAGRAPH | PERFORM [CYCLE] | METHOD | FUNCTION].
class ExitStatement : public Statement {
 public:
  explicit ExitStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExitStatement"; }

  // "PROGRAM", "SECTION", "PARAGRAPH", "PERFORM", "PERFORM CYCLE", "METHOD" or "FUNCTION";
  // absent for a plain EXIT.
  std::optional<std::string> exit_type;
};

// STOP RUN or STOP literal.
class StopStatement : public Statement {
 public:
  explicit StopStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "StopStatement"; }

  // "RUN" for STOP RUN, "LITERAL" for STOP literal; absent when nothing followed STOP.
  std::optional<std::string> stop_type;
  // The literal of STOP literal, as written (quotes kept).
  std::optional<std::string> literal;
};

class GobackStatement : public Statement {
 public:
  explicit GobackStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "GobackStatement"; }
};

class ContinueStatement : public Statement {
 public:
  explicit ContinueStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ContinueStatement"; }
};

class NextSentenceStatement : public Statement {
 public:
  explicit NextSentenceStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "NextSentenceStatement"; }
};

// ENTRY literal [USING identifier...].
class EntryStatement : public Statement {
 public:
  explicit EntryStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "EntryStatement"; }

  // The literal's value without its quotes.
  std::optional<std::string> entry_name;
  // The USING operands in order (BY REFERENCE / BY VALUE words left out).
  std::vector<std::string> using_parameters;
  // The name of the paragraph that holds the statement, filled by the program parser once the
  // paragraph is built.
  std::optional<std::string> section_name;
};

// CANCEL program...: literals without their quotes, identifiers as written.
class CancelStatement : public Statement {
 public:
  explicit CancelStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "CancelStatement"; }

  std::vector<std::string> program_names;
};

// USE, the statement that opens a declarative section.
class UseStatement : public Statement {
 public:
  explicit UseStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "UseStatement"; }

  // "EXCEPTION" (USE AFTER STANDARD ERROR or EXCEPTION PROCEDURE), "DEBUGGING" (USE FOR
  // DEBUGGING) or "REPORTING" (USE BEFORE REPORTING).
  std::optional<std::string> use_type;
  bool is_global = false;
  // What the procedure applies to: file names or INPUT, OUTPUT, I-O, EXTEND for EXCEPTION;
  // procedure names or "ALL PROCEDURES" for DEBUGGING; the report group for REPORTING.
  std::vector<std::string> targets;
};

// Sets section_name of every ENTRY statement of the division, nested ones included, to the
// name of the paragraph that holds it.
void assign_entry_paragraphs(CobolDivision& division);

}  // namespace ostrevan::models
