#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// An EXEC SQL ... END-EXEC block, in the PROCEDURE or the DATA DIVISION.
//
// Host variables are listed by name without the colon, one entry per occurrence in source
// order: an indicator variable is a name of its own (":A:B" and ":A INDICATOR :B" give "A" and
// "B"), a qualified reference is one name as written (":A.B" gives "A.B"). Names inside string
// literals and comments are not host variables. operands: the host variables; data_references:
// their names, a qualified one as its parts ("A", "B").
class ExecSQLStatement : public Statement {
 public:
  explicit ExecSQLStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExecSQLStatement"; }

  // The SQL between EXEC SQL and END-EXEC, white space runs made one blank, "--" comments
  // dropped, trimmed; literals and /* */ comments as written.
  std::string sql_text;
  // The leading keyword upper-cased ("SELECT", "FETCH", "INCLUDE", ...), or the keywords that
  // name the statement: "DECLARE CURSOR", "DECLARE TABLE", "DECLARE STATEMENT",
  // "DECLARE VARIABLE", "BEGIN DECLARE SECTION", "END DECLARE SECTION". Absent for an empty
  // block.
  std::optional<std::string> sql_type;
  // The cursor that DECLARE ... CURSOR, OPEN, FETCH, CLOSE or WHERE CURRENT OF names.
  std::optional<std::string> cursor_name;
  // The tables named after FROM and JOIN of a query, by INSERT INTO, UPDATE, DELETE FROM and
  // DECLARE ... TABLE, each once, in first-seen order, as written; absent when there is none.
  std::optional<std::vector<std::string>> tables;
  // The host variables of the INTO phrase of SELECT, FETCH and VALUES, in order.
  std::vector<std::string> into_variables;
  // Every host variable of the statement, INTO ones included, in order, duplicates kept.
  std::vector<std::string> host_variables;
  // The member that INCLUDE names, as written.
  std::optional<std::string> include_member;
};
using ExecSQLStatementPtr = std::shared_ptr<ExecSQLStatement>;

// One column of a DECLARE TABLE block, with the COBOL data description that holds its value.
struct DB2ColumnDefinition {
  // One elementary COBOL field.
  struct CobolField {
    std::optional<std::string> picture;
    std::string usage;
    friend bool operator==(const CobolField&, const CobolField&) = default;
  };

  std::string name;
  // The data type upper-cased, without blanks inside its parentheses: "CHAR(2)",
  // "DECIMAL(9,2)", "VARCHAR(50) FOR BIT DATA".
  std::string sql_type;
  // False when the column is declared NOT NULL.
  bool nullable = true;
  // The PICTURE of the corresponding COBOL item; absent for a group (the varying-length types)
  // and for items without PICTURE (COMP-1, COMP-2, SQL TYPE IS ...).
  std::optional<std::string> cobol_picture;
  // "DISPLAY", "COMP", "COMP-3", "COMP-1", "COMP-2", "DISPLAY-1" or "SQL TYPE IS ..."; for a
  // varying-length type the group's own usage, "DISPLAY"; "" for a type with no known mapping.
  std::string cobol_usage;
  // For a varying-length type (VARCHAR, VARGRAPHIC, VARBINARY): the group's fields, the
  // S9(4) COMP length first, then the data. Empty for every other type.
  std::vector<CobolField> cobol_group_fields;

  // {"name", "sql_type", "nullable", "cobol_picture" (null when absent), "cobol_usage",
  //  "cobol_group_fields": [{"picture", "usage"}, ...]}.
  nlohmann::ordered_json to_dict() const;

  friend bool operator==(const DB2ColumnDefinition&, const DB2ColumnDefinition&) = default;
};

// EXEC SQL DECLARE name TABLE ( column type [NOT NULL] ..., ... ) END-EXEC.
class DeclareTableStatement : public ExecSQLStatement {
 public:
  explicit DeclareTableStatement(std::optional<SourceLocation> location = std::nullopt)
      : ExecSQLStatement(location) {}
  std::string_view class_name() const override { return "DeclareTableStatement"; }

  // {"table_name" (null when absent), "columns": [each column's to_dict()]}.
  nlohmann::ordered_json to_dict() const;

  // As written, qualifier included ("CARDDEMO.TRANSACTION_TYPE").
  std::optional<std::string> table_name;
  // In declaration order.
  std::vector<DB2ColumnDefinition> columns;
};
using DeclareTableStatementPtr = std::shared_ptr<DeclareTableStatement>;

// `sql_text` with every string literal ('...', '' inside counting as part of it), "--" comment
// and /* */ comment replaced by blanks, byte for byte, line breaks kept: every byte outside them
// keeps its offset and value. Double-quoted delimited identifiers are names and stay. An
// unterminated literal or comment is blanked to the end.
std::string _strip_sql_literals_and_comments(std::string_view sql_text);

}  // namespace ostrevan::models
