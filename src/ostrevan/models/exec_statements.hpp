#pragma once

// Statement nodes for EXEC CICS and EXEC DLI blocks.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// One option of an embedded command: its name upper-cased and the text between its
// parentheses as written (spacing made single, inner parentheses and literals kept), absent
// for an option written without parentheses.
struct ExecOption {
  std::string name;
  std::optional<std::string> argument;
  friend bool operator==(const ExecOption&, const ExecOption&) = default;
};

// The options of a command in source order. A name may recur (DL/I names one SEGMENT per level
// of a path call).
class ExecOptions : public std::vector<ExecOption> {
 public:
  using std::vector<ExecOption>::vector;
  // The first option called `name` (upper case), or null.
  const ExecOption* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
};

// An EXEC CICS ... END-EXEC block.
//
// A command word that takes an argument is also the first option: SEND MAP(M) has the command
// "SEND MAP" and the option MAP with argument "M".
class ExecCICSStatement : public Statement {
 public:
  explicit ExecCICSStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExecCICSStatement"; }

  // The text between EXEC CICS and END-EXEC, white space runs made one blank.
  std::string command_text;
  // The command words upper-cased and joined by one blank: "READ", "SEND MAP", "XCTL",
  // "HANDLE CONDITION", "SYNCPOINT"; "" for an empty block.
  std::string command;
  ExecOptions options;
  // operands: the option arguments as written, in order. data_references: the data names in
  // them, without literals, figurative constants, labels (HANDLE CONDITION, HANDLE AID, HANDLE
  // ABEND LABEL) or the condition names of DFHRESP and DFHVALUE.
};
using ExecCICSStatementPtr = std::shared_ptr<ExecCICSStatement>;

// An EXEC DLI ... END-EXEC block.
class ExecDLIStatement : public Statement {
 public:
  explicit ExecDLIStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExecDLIStatement"; }

  // The text between EXEC DLI and END-EXEC, white space runs made one blank.
  std::string command_text;
  // The DL/I function upper-cased: "GU", "GNP", "ISRT", "REPL", "SCHD", "TERM", ...; "" for an
  // empty block.
  std::string function;
  ExecOptions options;
  // operands: the option arguments as written, in order. data_references: the data names in
  // them. A plain SEGMENT or PSB argument names a segment or PSB, not data; in a second pair of
  // parentheses it is a data name. In WHERE only the compared values count, not the segment's
  // field names.
};
using ExecDLIStatementPtr = std::shared_ptr<ExecDLIStatement>;

}  // namespace ostrevan::models
