/*
 * Fills in text and data movement statement nodes and lists their nested bodies. Clauses go in as
 * plain records appended in call order, while the overflow branches of STRING and UNSTRING pass
 * through one shared helper that hands each statement to its owning node. The bodies() methods
 * then expose those same branches to tree walkers, as pointers into the node rather than copies.
 */
#include "ostrevan/models/statements_data.hpp"

namespace ostrevan::models {

namespace {

// Both overflow clauses of both statement classes go through here, and append_to_body gets the
// owner together with the list, so pushing straight into the list would bypass the owner.
void append_statements(Statement& owner, std::optional<StatementList>& body,
                       StatementList statements) {
  // Creating the list before the loop keeps a clause that has no statements distinct from one that
  // was not written: the first is an empty list, the second is nullopt.
  if (!body) body.emplace();
  for (auto& statement : statements)
    owner.append_to_body(*body, std::move(statement));
}

// The entries point into the node's own optionals, so they hold only while the node lives and the
// clause is not reset. An empty but present clause is still listed.
void add_overflow_bodies(std::vector<Statement::Body>& out,
                         const std::optional<StatementList>& on_overflow,
                         const std::optional<StatementList>& not_on_overflow) {
  if (on_overflow) out.push_back({"on_overflow", &*on_overflow});
  if (not_on_overflow) out.push_back({"not_on_overflow", &*not_on_overflow});
}

}  // namespace

void InitializeStatement::add_replacing_clause(std::string category, std::string value) {
  replacing_clauses.push_back({std::move(category), std::move(value)});
}

void InspectStatement::add_tallying_clause(std::string counter, std::string for_type,
                                           std::optional<std::string> value,
                                           std::optional<std::string> before,
                                           std::optional<std::string> after) {
  // The braces fill the record by position, so this order must follow the member order of
  // InspectTallyingClause; most members are strings and a swap would still compile.
  tallying_clauses.push_back({std::move(counter), std::move(for_type), std::move(value),
                              std::move(before), std::move(after)});
}

void InspectStatement::add_replacing_clause(std::string replace_type, std::string from_value,
                                            std::string to_value, std::optional<std::string> before,
                                            std::optional<std::string> after) {
  replacing_clauses.push_back({std::move(replace_type), std::move(from_value), std::move(to_value),
                               std::move(before), std::move(after)});
}

void InspectStatement::set_converting(std::string from, std::string to) {
  converting_from = std::move(from);
  converting_to = std::move(to);
}

std::vector<Statement::Body> StringStatement::bodies() const {
  std::vector<Body> out;
  add_overflow_bodies(out, on_overflow, not_on_overflow);
  return out;
}

void StringStatement::set_on_overflow_clause(StatementList statements) {
  append_statements(*this, on_overflow, std::move(statements));
}

void StringStatement::set_not_on_overflow_clause(StatementList statements) {
  append_statements(*this, not_on_overflow, std::move(statements));
}

std::vector<Statement::Body> UnstringStatement::bodies() const {
  std::vector<Body> out;
  add_overflow_bodies(out, on_overflow, not_on_overflow);
  return out;
}

void UnstringStatement::add_into_target(std::string name, std::optional<std::string> delimiter_in,
                                        std::optional<std::string> count_in) {
  into_targets.push_back({std::move(name), std::move(delimiter_in), std::move(count_in)});
}

void UnstringStatement::set_on_overflow_clause(StatementList statements) {
  append_statements(*this, on_overflow, std::move(statements));
}

void UnstringStatement::set_not_on_overflow_clause(StatementList statements) {
  append_statements(*this, not_on_overflow, std::move(statements));
}

void IOAcceptStatement::set_position(std::int64_t line, std::int64_t column) {
  position_line = line;
  position_column = column;
}

}  // namespace ostrevan::models
