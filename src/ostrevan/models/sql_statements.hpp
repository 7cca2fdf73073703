#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// An EXEC SQL ... END-EXEC block.
class ExecSQLStatement : public Statement {
 public:
  explicit ExecSQLStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExecSQLStatement"; }

  // Sets sql_text and sql_type from the text between EXEC SQL and END-EXEC.
  void set_sql_text(std::string text);

  // The SQL between EXEC SQL and END-EXEC, white space runs made one blank, trimmed.
  std::string sql_text;
  // The leading SQL keyword upper-cased ("INCLUDE", "DECLARE", "SELECT", ...); "BEGIN DECLARE
  // SECTION" and "END DECLARE SECTION" in full. Absent for an empty block.
  std::optional<std::string> sql_type;
};
using ExecSQLStatementPtr = std::shared_ptr<ExecSQLStatement>;

}  // namespace ostrevan::models
