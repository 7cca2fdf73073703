/*
 * Turns a parsed statement tree into one compact string, so that a test can compare a whole nested
 * structure with a single expected text. render_statement tries one node class after another and
 * formats the first that fits; bodies go through render_list, which calls render_statement again
 * for each child, so nesting depth follows the tree. The small helpers settle how absent values,
 * lists and selectors look. Nothing is stored between calls and the nodes are only read.
 */
#pragma once

// A one-line rendering of a statement tree for tests: every member of the control-flow nodes,
// the statement type (else the class name) of other nodes.
//
//   IF(cond)[then;...][else;...]
//   EVALUATE(subject,...)WHEN(selector,...|phrase sizes)[...]...OTHER[...]
//     selector: Any | Literal:v | Identifier:v | Range:a..b | Condition:text, "!" before a NOT
//   PERFORM(target THRU t;type;TEST x;times;UNTIL c;VARYING v FROM f BY b UNTIL c,...)[inline]
//   SEARCH(table;ALL;VARYING i)AT-END[...]WHEN(cond)[...]...
//   GO(t1,t2;DEPENDING v)  ALTER(a>b,...)  EXIT(type)  STOP(type;literal)  ENTRY(name;p,...;para)
//   CANCEL(p,...)  USE(type;GLOBAL;t,...)  GOBACK  CONTINUE  NEXT-SENTENCE

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"

namespace ostrevan::test_support {

// Declared ahead because render_list and render_statement call each other.
inline std::string render_statement(const models::NodePtr& node);

// An empty list still gives "[]", so an empty body stays visible in the result.
inline std::string render_list(const models::StatementList& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ";";
    out += render_statement(list[i]);
  }
  return out + "]";
}

// An absent value becomes "-", while a present but empty string stays empty, so the two can be
// told apart.
inline std::string opt(const std::optional<std::string>& value) {
  return value.value_or("-");
}

inline std::string join(const std::vector<std::string>& parts, const char* separator = ",") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Range and Condition return early because their text lies in start, end or text instead of value.
// A negated range from 1 to 9 gives "!Range:1..9"; without an end it gives "!Range:1..-".
inline std::string render_selector(const models::WhenSelector& selector) {
  std::string out = selector.negated ? "!" : "";
  out += selector.type;
  if (selector.type == "Range") return out + ":" + opt(selector.start) + ".." + opt(selector.end);
  if (selector.type == "Condition") return out + ":" + opt(selector.text);
  if (selector.value) out += ":" + *selector.value;
  return out;
}

inline std::string render_statement(const models::NodePtr& node) {
  using namespace models;
  // A null child keeps its place in the list as "null" instead of being dropped or dereferenced.
  if (!node) return "null";
  if (auto s = std::dynamic_pointer_cast<IfStatement>(node)) {
    // Both lists are printed even when empty: an IF holding one CONTINUE and no else statements
    // ends in "[CONTINUE][]".
    return "IF(" + (s->condition ? s->condition->text() : std::string("-")) + ")" +
           render_list(s->then_statements) + render_list(s->else_statements);
  }
  if (auto s = std::dynamic_pointer_cast<EvaluateStatement>(node)) {
    std::vector<std::string> subjects;
    for (const auto& subject : s->subjects)
      subjects.push_back(subject_text(subject));
    std::string out = "EVALUATE(" + join(subjects) + ")";
    for (const WhenClause& clause : s->when_clauses) {
      std::vector<std::string> selectors;
      for (const auto& selector : clause.selectors)
        selectors.push_back(render_selector(selector));
      // The sizes tell apart clauses with equal selectors but different phrase_sizes, such as
      // "Literal:1,Literal:2|1,1" and "Literal:1,Literal:2|2".
      std::vector<std::string> sizes;
      for (std::size_t size : clause.phrase_sizes)
        sizes.push_back(std::to_string(size));
      out += "WHEN(" + join(selectors) + "|" + join(sizes) + ")" + render_list(clause.statements);
    }
    // Comes after the WHEN clauses and only when default_when is set; an empty one still shows as
    // "OTHER[]".
    if (s->default_when) out += "OTHER" + render_list(s->default_when->statements);
    return out;
  }
  if (auto s = std::dynamic_pointer_cast<PerformStatement>(node)) {
    std::string out = "PERFORM(";
    if (s->target_paragraph) out += *s->target_paragraph;
    if (s->thru_paragraph) out += " THRU " + *s->thru_paragraph;
    // The type field is printed even when unset, so a node with nothing set gives "PERFORM(;-)";
    // the fields after it appear only when present.
    out += ";" + opt(s->perform_type);
    if (s->test_position) out += ";TEST " + *s->test_position;
    if (s->times) out += ";" + *s->times;
    if (s->until_condition) out += ";UNTIL " + s->until_condition->text();
    for (const auto& phrase : s->varying) {
      out += ";VARYING " + phrase.variable + " FROM " + phrase.from + " BY " + phrase.by +
             " UNTIL " + (phrase.until ? phrase.until->text() : std::string("-"));
    }
    out += ")";
    // The brackets depend on is_inline, not on the list, so an inline PERFORM with an empty body
    // ends in "[]" and an out-of-line one has no brackets.
    if (s->is_inline) out += render_list(s->inline_statements);
    return out;
  }
  if (auto s = std::dynamic_pointer_cast<SearchStatement>(node)) {
    std::string out = "SEARCH(" + opt(s->table_name) + (s->search_all ? ";ALL" : "") +
                      (s->varying_index ? ";VARYING " + *s->varying_index : "") + ")";
    if (s->at_end_clause) out += "AT-END" + render_list(*s->at_end_clause);
    for (const auto& clause : s->when_clauses)
      out += "WHEN(" + opt(clause.condition) + ")" + render_list(clause.statements);
    return out;
  }
  if (auto s = std::dynamic_pointer_cast<GoStatement>(node)) {
    std::string out = "GO(" + join(s->target_paragraphs);
    if (s->depending_on_variable) out += ";DEPENDING " + *s->depending_on_variable;
    // Cross-checks target_paragraph against the list: it must equal the sole target when there is
    // exactly one and no DEPENDING, and be unset otherwise. A mismatch adds a marker, as in
    // "GO(A;target_paragraph?)", so the comparison in the test fails. front() is reached only when
    // the size is 1.
    if (s->target_paragraph != (s->target_paragraphs.size() == 1 && !s->depending_on_variable
                                    ? std::optional<std::string>(s->target_paragraphs.front())
                                    : std::nullopt)) {
      out += ";target_paragraph?";
    }
    return out + ")";
  }
  if (auto s = std::dynamic_pointer_cast<AlterStatement>(node)) {
    std::vector<std::string> parts;
    for (const auto& alteration : s->alterations)
      parts.push_back(alteration.from_paragraph + ">" + alteration.to_paragraph);
    return "ALTER(" + join(parts) + ")";
  }
  if (auto s = std::dynamic_pointer_cast<ExitStatement>(node))
    return "EXIT(" + opt(s->exit_type) + ")";
  if (auto s = std::dynamic_pointer_cast<StopStatement>(node))
    return "STOP(" + opt(s->stop_type) + ";" + opt(s->literal) + ")";
  if (auto s = std::dynamic_pointer_cast<EntryStatement>(node)) {
    return "ENTRY(" + opt(s->entry_name) + ";" + join(s->using_parameters) + ";" +
           opt(s->section_name) + ")";
  }
  if (auto s = std::dynamic_pointer_cast<CancelStatement>(node))
    return "CANCEL(" + join(s->program_names) + ")";
  if (auto s = std::dynamic_pointer_cast<UseStatement>(node)) {
    // The semicolon before the targets is printed even when there are none.
    return "USE(" + opt(s->use_type) + (s->is_global ? ";GLOBAL" : "") + ";" + join(s->targets) +
           ")";
  }
  if (std::dynamic_pointer_cast<GobackStatement>(node)) return "GOBACK";
  if (std::dynamic_pointer_cast<ContinueStatement>(node)) return "CONTINUE";
  if (std::dynamic_pointer_cast<NextSentenceStatement>(node)) return "NEXT-SENTENCE";
  // Has to follow the specific classes, since this cast also accepts every class derived from
  // Statement. A statement without a statement_type falls through to its class name.
  if (auto s = std::dynamic_pointer_cast<Statement>(node); s && s->statement_type)
    return *s->statement_type;
  return std::string(node->class_name());
}

}  // namespace ostrevan::test_support
