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

#include "ostrevan/analysis/program_flow/name_index.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/sql_statements.hpp"

namespace ostrevan::analysis::tarnobel {

// A mapping from text to V in insertion order; assigning to a present key keeps
// its place.
template <class V>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // The value of `key`, added with V() at the end when missing. The reference
  // is valid until the next key is added.
  V& operator[](std::string_view key) {
    if (V* found = find(key)) return *found;
    entries_.emplace_back(std::string(key), V());
    index_.insert(entries_.back().first, entries_.size() - 1, key_at());
    return entries_.back().second;
  }
  void insert_or_assign(std::string_view key, V value) { (*this)[key] = std::move(value); }
  const V* find(std::string_view key) const {
    const std::optional<std::size_t> position = index_.find(key, key_at());
    return position ? &entries_[*position].second : nullptr;
  }
  V* find(std::string_view key) {
    return const_cast<V*>(static_cast<const OrderedMap&>(*this).find(key));
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Room for `count` keys in all, so that adding them moves and rehashes nothing.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  auto key_at() const {
    return [this](std::size_t position) -> std::string_view { return entries_[position].first; };
  }

  std::vector<value_type> entries_;
  // Positions in entries_ by key.
  program_flow::NameIndex index_;
};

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
