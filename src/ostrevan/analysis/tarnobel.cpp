/*
 * Fills name tables from a syntax tree and looks up the host variables of its SQL statements in
 * them. resolve() clears what the previous call left, fills the tables in one walk through
 * add_data_item and _collect_declare_tables, and sets the SQL statements aside. _resolve_one runs
 * after that walk, so a variable may be used ahead of its declaration. The tables stay in the
 * resolver for its getters, and _key is scratch space shared by the steps, so two resolve() calls
 * must not overlap on one resolver.
 */
#include "ostrevan/analysis/tarnobel.hpp"

#include <algorithm>

#include "ostrevan/analysis/name_keys.hpp"
#include "ostrevan/analysis/node_walk.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/node_class.hpp"

namespace ostrevan::analysis::tarnobel {
namespace {

using Json = core::json::Value;
using core::text::upper;
using name_keys::upper_into;

}  // namespace

Json HostVariableInfo::to_dict() const {
  Json out = Json::object();
  out["name"] = name;
  out["picture"] = picture ? Json(*picture) : Json(nullptr);
  out["usage"] = usage;
  out["has_data_item"] = data_item != nullptr;
  out["db2_column"] = db2_column ? db2_column->to_dict() : Json(nullptr);
  out["sql_statement_count"] = sql_statements.size();
  return out;
}

Json HostVarResolutionReport::to_dict() const {
  Json out = Json::object();
  out["resolved_count"] = resolved.size();
  out["unresolved_count"] = unresolved.size();
  out["collision_count"] = column_name_collisions.size();
  Json records = Json::object();
  for (const auto& [name, info] : resolved)
    records[name] = info.to_dict();
  out["resolved"] = std::move(records);
  // The set iterates in sorted order, so this list needs no sort of its own.
  out["unresolved"] = Json(std::vector<std::string>(unresolved.begin(), unresolved.end()));
  Json tables = Json::object();
  for (const auto& [name, table] : declare_tables)
    tables[name] = table->to_dict();
  out["declare_tables"] = std::move(tables);
  Json collisions = Json::object();
  for (const auto& [column, table_names] : column_name_collisions) {
    // Sorts a copy, so the report itself keeps the tables in the order of their definitions.
    std::vector<std::string> sorted = table_names;
    std::stable_sort(sorted.begin(), sorted.end());
    collisions[column] = std::move(sorted);
  }
  out["column_name_collisions"] = std::move(collisions);
  return out;
}

HostVarResolutionReport HostVariableResolver::resolve(
    const std::shared_ptr<const models::ASTNode>& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _symbol_table = {};
  _declare_tables = {};
  _column_index = {};
  _column_table_map = {};
  HostVarResolutionReport report;
  // The tables were cleared above, so after a null tree the getters return empty tables too.
  if (ast == nullptr) return report;
  // One walk fills the symbol table and collects the tables as it meets them, and lists the
  // other statements, whose host variables are resolved once every name is known.
  std::vector<const models::NodePtr*> statements;
  const auto add_data_item = [this](const models::CobolDataItem& item, const auto& node) {
    const std::string_view name =
        upper_into(_key, name_keys::strip_ascii(item.name ? std::string_view(*item.name) : ""));
    if (name.empty() || name == "FILLER") return;
    // The first item of a name wins; entries are never null, so a null one was just added.
    DataItemRef& entry = _symbol_table[name];
    if (!entry) entry = std::static_pointer_cast<const models::CobolDataItem>(node);
  };
  // The root comes first in walk order; as an EXEC SQL statement it is resolved first.
  bool root_is_statement = false;
  const auto visit = [&](const auto& node, const auto& on_statement) {
    switch (models::class_index<models::CobolDataItem, models::DeclareTableStatement,
                                models::ExecSQLStatement>(*node)) {
      case 0:
        add_data_item(static_cast<const models::CobolDataItem&>(*node), node);
        break;
      case 1:
        _collect_declare_tables(
            std::static_pointer_cast<const models::DeclareTableStatement>(node));
        break;
      case 2:
        on_statement(node);
        break;
    }
  };
  visit(ast, [&](const NodeRef&) { root_is_statement = true; });
  models::for_each_descendant(*ast, [&](const models::NodePtr& node) {
    // Keeps the address of the pointer rather than a copy of it, so the tree must stay unchanged
    // until the statements are resolved below.
    visit(node, [&](const models::NodePtr& statement) { statements.push_back(&statement); });
  });
  report.declare_tables = _declare_tables;
  for (const auto& [column, tables] : _column_table_map) {
    // Counts definitions, not distinct tables: column ID in table T declared twice gives {"T",
    // "T"} and is listed as a collision.
    if (tables.size() >= 2) report.column_name_collisions.insert_or_assign(column, tables);
  }
  const auto resolve_statement = [&](const auto& node) {
    const auto& stmt = static_cast<const models::ExecSQLStatement&>(*node);
    if (stmt.host_variables.empty()) return;
    // The aliasing constructor shares ownership with the node and points at the statement, so the
    // reference keeps the node alive.
    const SqlStatementRef ref(node, &stmt);
    for (const std::string& host_var : stmt.host_variables)
      _resolve_one(host_var, ref, report);
  };
  if (root_is_statement) resolve_statement(ast);
  node_walk::for_each_fetched(
      statements,
      [](const models::NodePtr& node) {
        node_walk::fetch_ahead(&static_cast<const models::ExecSQLStatement&>(*node).host_variables);
      },
      resolve_statement);
  return report;
}

void HostVariableResolver::_collect_declare_tables(const DeclareTableRef& stmt) {
  if (!stmt->table_name || stmt->table_name->empty()) return;
  // An owned string, because the upper_into calls in the loop reuse _key.
  const std::string table = upper(*stmt->table_name);
  _declare_tables.insert_or_assign(table, stmt);
  for (const models::DB2ColumnDefinition& column : stmt->columns) {
    const std::string_view name = upper_into(_key, column.name);
    _column_table_map[name].push_back(table);
    ColumnRef& entry = _column_index[name];
    // A later declaration of the same table replaces the statement in _declare_tables but not this
    // entry. The column may then belong to the earlier statement, which the shared ownership keeps
    // alive.
    if (!entry) entry = ColumnRef(stmt, &column);
  }
}

void HostVariableResolver::_resolve_one(std::string_view host_var, const SqlStatementRef& stmt,
                                        HostVarResolutionReport& report) {
  const std::string_view name = upper_into(_key, host_var);
  // The tables no longer change at this stage, so a record made once stays right and a further use
  // adds just its statement.
  if (HostVariableInfo* known = report.resolved.find(name)) {
    // The walk reaches each statement once and resolves its variables together, so a
    // statement already listed is the last one: checking it keeps the walk linear.
    auto& statements = known->sql_statements;
    if (statements.empty() || statements.back() != stmt) statements.push_back(stmt);
    return;
  }
  const DataItemRef* item = _symbol_table.find(name);
  const ColumnRef* column = _column_index.find(name);
  if (item == nullptr && column == nullptr) {
    report.unresolved.emplace(name);
    return;
  }
  HostVariableInfo info{std::string(name)};
  // The data item takes precedence for picture and usage. A column with the same name is still
  // attached below, and supplies those two itself when there is no data item.
  if (item != nullptr) {
    const models::CobolDataItem& entry = **item;
    if (entry.picture_clause) info.picture = entry.picture_clause->pattern;
    info.usage = entry.usage;
    info.data_item = *item;
  } else {
    info.picture = (*column)->cobol_picture;
    info.usage = (*column)->cobol_usage;
  }
  if (column != nullptr) info.db2_column = *column;
  info.sql_statements.push_back(stmt);
  report.resolved.insert_or_assign(name, std::move(info));
}

}  // namespace ostrevan::analysis::tarnobel
