/*
 * Exposes the nested statement lists of control-flow nodes, turns EVALUATE parts into text or
 * JSON, and labels ENTRY statements with their paragraph. The labelling pass relies on bodies() to
 * reach nested statements, so a list left out there would hide its ENTRY statements.
 */
#include "ostrevan/models/statements_flow.hpp"

namespace ostrevan::models {

std::vector<Statement::Body> IfStatement::bodies() const {
  return {{"then_statements", &then_statements}, {"else_statements", &else_statements}};
}

// A null expression pointer gives an empty string instead of being dereferenced.
std::string subject_text(const EvaluateSubject& subject) {
  if (const auto* expression = std::get_if<ExpressionPtr>(&subject)) {
    return *expression ? (*expression)->text() : std::string();
  }
  return std::get<std::string>(subject);
}

nlohmann::ordered_json WhenSelector::to_dict() const {
  nlohmann::ordered_json out = {{"type", type}};
  if (value) out["value"] = *value;
  if (start) out["start"] = *start;
  if (end) out["end"] = *end;
  if (text) out["text"] = *text;
  // The key is written only when true, so readers must take its absence as false.
  if (negated) out["negated"] = true;
  return out;
}

std::vector<Statement::Body> EvaluateStatement::bodies() const {
  std::vector<Body> out;
  // The extra slot is for WHEN OTHER. The entries point into when_clauses, so adding a clause
  // later can leave them dangling.
  out.reserve(when_clauses.size() + 1);
  for (const WhenClause& clause : when_clauses)
    out.push_back({"when_clauses", &clause.statements});
  if (default_when) out.push_back({"default_when", &default_when->statements});
  return out;
}

std::vector<Statement::Body> PerformStatement::bodies() const {
  return {{"inline_statements", &inline_statements}};
}

std::vector<Statement::Body> SearchStatement::bodies() const {
  std::vector<Body> out;
  out.reserve(when_clauses.size() + 1);
  if (at_end_clause) out.push_back({"at_end_clause", &*at_end_clause});
  for (const SearchWhenClause& clause : when_clauses)
    out.push_back({"when_clauses", &clause.statements});
  return out;
}

// Paragraphs directly under the division and those inside sections are gathered first, then each
// is walked with an explicit stack instead of recursion.
void assign_entry_paragraphs(CobolDivision& division) {
  std::vector<CobolParagraph*> paragraphs;
  for (const auto& paragraph : division.paragraphs)
    paragraphs.push_back(paragraph.get());
  for (const auto& section : division.sections()) {
    for (const auto& paragraph : section->paragraphs)
      paragraphs.push_back(paragraph.get());
  }
  std::vector<ASTNode*> pending;
  for (CobolParagraph* paragraph : paragraphs) {
    for (const auto& statement : paragraph->statements)
      pending.push_back(statement.get());
    // The stack is emptied before the next paragraph starts, so every node popped here belongs to
    // the current one, however deeply it is nested.
    while (!pending.empty()) {
      ASTNode* node = pending.back();
      pending.pop_back();
      Statement* statement = node != nullptr ? node->as_statement() : nullptr;
      if (statement == nullptr) continue;
      // Comparing the name first limits the dynamic_cast to likely matches.
      if (statement->class_name() == "EntryStatement") {
        if (auto* entry = dynamic_cast<EntryStatement*>(statement))
          entry->section_name = paragraph->paragraph_name;
      }
      for (const Statement::Body& body : statement->bodies()) {
        for (const auto& nested : *body.statements)
          pending.push_back(nested.get());
      }
    }
  }
}

}  // namespace ostrevan::models
