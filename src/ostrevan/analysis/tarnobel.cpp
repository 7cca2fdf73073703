#include "ostrevan/analysis/tarnobel.hpp"

#include <algorithm>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"

namespace ostrevan::analysis::tarnobel {
namespace {

using Json = core::json::Value;
using core::text::upper;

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
  out["unresolved"] = Json(std::vector<std::string>(unresolved.begin(), unresolved.end()));
  Json tables = Json::object();
  for (const auto& [name, table] : declare_tables)
    tables[name] = table->to_dict();
  out["declare_tables"] = std::move(tables);
  Json collisions = Json::object();
  for (const auto& [column, table_names] : column_name_collisions) {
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
  if (ast == nullptr) return report;
  std::vector<NodeRef> nodes{ast};
  for (const models::NodePtr& node : ast->descendants())
    nodes.push_back(node);
  for (const NodeRef& node : nodes)
    _build_symbol_table(node);
  for (const NodeRef& node : nodes)
    _collect_declare_tables(node);
  report.declare_tables = _declare_tables;
  for (const auto& [column, tables] : _column_table_map) {
    if (tables.size() >= 2) report.column_name_collisions.insert_or_assign(column, tables);
  }
  for (const NodeRef& node : nodes)
    _resolve_host_vars(node, report);
  return report;
}

void HostVariableResolver::_build_symbol_table(const NodeRef& node) {
  auto item = std::dynamic_pointer_cast<const models::CobolDataItem>(node);
  if (item == nullptr) return;
  const std::string name = upper(core::text::strip(item->name.value_or("")));
  if (name.empty() || name == "FILLER" || _symbol_table.contains(name)) return;
  _symbol_table.insert_or_assign(name, std::move(item));
}

void HostVariableResolver::_collect_declare_tables(const NodeRef& node) {
  auto stmt = std::dynamic_pointer_cast<const models::DeclareTableStatement>(node);
  if (stmt == nullptr || !stmt->table_name || stmt->table_name->empty()) return;
  const std::string table = upper(*stmt->table_name);
  _declare_tables.insert_or_assign(table, stmt);
  for (const models::DB2ColumnDefinition& column : stmt->columns) {
    const std::string name = upper(column.name);
    _column_table_map[name].push_back(table);
    if (!_column_index.contains(name))
      _column_index.insert_or_assign(name, ColumnRef(stmt, &column));
  }
}

void HostVariableResolver::_resolve_host_vars(const NodeRef& node,
                                              HostVarResolutionReport& report) const {
  auto stmt = std::dynamic_pointer_cast<const models::ExecSQLStatement>(node);
  if (stmt == nullptr || models::node_cast<models::DeclareTableStatement>(stmt.get()) != nullptr)
    return;
  for (const std::string& host_var : stmt->host_variables)
    _resolve_one(host_var, stmt, report);
}

void HostVariableResolver::_resolve_one(const std::string& host_var, const SqlStatementRef& stmt,
                                        HostVarResolutionReport& report) const {
  const std::string name = upper(host_var);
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
    report.unresolved.insert(name);
    return;
  }
  HostVariableInfo info{name};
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
