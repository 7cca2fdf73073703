#pragma once

// SQL host variables resolved against the program's data items and the columns
// of its DECLARE TABLE blocks.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/analysis/name_table.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/sql_statements.hpp"

namespace ostrevan::analysis::tarnobel {

// A mapping from text to V in insertion order; assigning to a present key keeps its place.
template <class V>
using OrderedMap = name_keys::OrderedMap<V>;

using DataItemRef = std::shared_ptr<const models::CobolDataItem>;
// A column shares the ownership of its DECLARE TABLE statement.
using ColumnRef = std::shared_ptr<const models::DB2ColumnDefinition>;
using SqlStatementRef = std::shared_ptr<const models::ExecSQLStatement>;
using DeclareTableRef = std::shared_ptr<const models::DeclareTableStatement>;

// What the program says about one host variable.
struct HostVariableInfo {
  // As written after the colon, upper-cased.
  std::string name;
  // The PICTURE pattern; absent for a group item.
  std::optional<std::string> picture = std::nullopt;
  std::string usage = "DISPLAY";
  DataItemRef data_item = nullptr;
  ColumnRef db2_column = nullptr;
  // The statements the variable occurs in, each once, in walk order.
  std::vector<SqlStatementRef> sql_statements = {};

  // {"name", "picture" (or null), "usage", "has_data_item", "db2_column" (the
  // column's to_dict()
  //  or null), "sql_statement_count"}.
  core::json::Value to_dict() const;

  friend bool operator==(const HostVariableInfo&, const HostVariableInfo&) = default;
};

struct HostVarResolutionReport {
  // Upper-cased name to its record, in the order each was first resolved.
  OrderedMap<HostVariableInfo> resolved = {};
  // Host variables that neither a data item nor a column defines.
  std::set<std::string> unresolved = {};
  // Upper-cased table name to its last DECLARE TABLE statement, in
  // first-declared order.
  OrderedMap<DeclareTableRef> declare_tables = {};
  // Column names that two or more column definitions carry, with a table name
  // per definition.
  OrderedMap<std::vector<std::string>> column_name_collisions = {};

  // {"resolved_count", "unresolved_count", "collision_count", "resolved":
  // {name: record},
  //  "unresolved": [sorted], "declare_tables": {name: statement to_dict()},
  //  "column_name_collisions": {column: [sorted table names, duplicates
  //  kept]}}.
  core::json::Value to_dict() const;
};

class HostVariableResolver {
 public:
  // Over `ast` and its descendants in pre-order: data names (the first of a name
  // wins), then DECLARE TABLE blocks (the last of a table name wins, the first
  // definition of a column name wins), then the host variables of every other
  // EXEC SQL statement. A null `ast` gives an empty report.
  HostVarResolutionReport resolve(const std::shared_ptr<const models::ASTNode>& ast);

  // Copies of the tables of the last resolve; empty before the first.
  OrderedMap<DataItemRef> get_symbol_table() const { return _symbol_table; }
  OrderedMap<ColumnRef> get_column_index() const { return _column_index; }

 private:
  using NodeRef = std::shared_ptr<const models::ASTNode>;
  void _build_symbol_table(const NodeRef& node);
  void _collect_declare_tables(const DeclareTableRef& stmt);
  void _resolve_one(std::string_view host_var, const SqlStatementRef& stmt,
                    HostVarResolutionReport& report);

  OrderedMap<DataItemRef> _symbol_table;
  OrderedMap<DeclareTableRef> _declare_tables;
  OrderedMap<ColumnRef> _column_index;
  OrderedMap<std::vector<std::string>> _column_table_map;
  // Scratch space for upper-cased names.
  std::string _key;
};

}  // namespace ostrevan::analysis::tarnobel
