#pragma once

// Statement nodes for calls, sorting, files and storage: CALL, SORT, MERGE, OPEN, UNLOCK,
// ALLOCATE and FREE.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// One item of a CALL USING phrase.
struct CallParameter {
  // The operand as written: a data name, a literal's value, "OMITTED", or a composite operand
  // such as "ADDRESS OF X", "A OF B" or "T(I:2)".
  std::string name;
  // "REFERENCE", "CONTENT" or "VALUE".
  std::string passing_mode;

  friend bool operator==(const CallParameter&, const CallParameter&) = default;
};

class CallStatement : public Statement {
 public:
  explicit CallStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "CallStatement"; }
  std::vector<Body> bodies() const override;

  void set_called_program(std::string name, bool dynamic);
  void add_using_parameter(std::string name, std::string passing_mode);
  void set_returning_parameter(std::string name) { returning_parameter = std::move(name); }
  void set_giving_parameter(std::string name) { giving_parameter = std::move(name); }
  void set_possible_values(std::vector<std::string> values) { possible_values = std::move(values); }

  // The program-name token's value as written (a literal without its quotes); absent when the
  // statement names no program.
  std::optional<std::string> called_program;
  // True when the program is named by an identifier, i.e. resolved at run time.
  bool is_dynamic = false;
  std::vector<CallParameter> using_parameters;
  std::optional<std::string> returning_parameter;
  std::optional<std::string> giving_parameter;
  // Handler bodies; every handler statement is also a child of the node.
  std::optional<StatementList> on_exception;
  std::optional<StatementList> not_on_exception;
  std::optional<StatementList> on_overflow;
  // Program names that can reach a dynamic CALL, sorted; filled by the dynamic CALL analysis.
  std::vector<std::string> possible_values;
};

// One key of a SORT or MERGE statement.
struct SortKey {
  std::string field;
  // "ASCENDING" or "DESCENDING".
  std::string order;

  friend bool operator==(const SortKey&, const SortKey&) = default;
};

class SortStatement : public Statement {
 public:
  explicit SortStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "SortStatement"; }

  void set_file_name(std::string name) { file_name = std::move(name); }
  void add_key(std::string field, std::string order);
  void add_using_file(std::string name) { using_files.push_back(std::move(name)); }
  void add_giving_file(std::string name) { giving_files.push_back(std::move(name)); }
  // A later call replaces the whole range, THRU name included.
  void set_input_procedure(std::string name, std::optional<std::string> thru);
  void set_output_procedure(std::string name, std::optional<std::string> thru);

  std::optional<std::string> file_name;
  std::vector<SortKey> keys;
  bool duplicates_in_order = false;
  std::optional<std::string> collating_sequence;
  std::vector<std::string> using_files;
  std::vector<std::string> giving_files;
  std::optional<std::string> input_procedure;
  std::optional<std::string> input_procedure_thru;
  std::optional<std::string> output_procedure;
  std::optional<std::string> output_procedure_thru;
};

// MERGE has no DUPLICATES phrase and no INPUT PROCEDURE. Deliberately not a SortStatement:
// readers that dispatch on "SortStatement or a subclass" must not take a MERGE for a SORT.
class MergeStatement : public Statement {
 public:
  explicit MergeStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "MergeStatement"; }

  void set_file_name(std::string name) { file_name = std::move(name); }
  void add_key(std::string field, std::string order);
  void add_using_file(std::string name) { using_files.push_back(std::move(name)); }
  void add_giving_file(std::string name) { giving_files.push_back(std::move(name)); }
  void set_output_procedure(std::string name, std::optional<std::string> thru);

  std::optional<std::string> file_name;
  std::vector<SortKey> keys;
  std::optional<std::string> collating_sequence;
  std::vector<std::string> using_files;
  std::vector<std::string> giving_files;
  std::optional<std::string> output_procedure;
  std::optional<std::string> output_procedure_thru;
};

class IOOpenStatement : public Statement {
 public:
  explicit IOOpenStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOOpenStatement"; }

  void set_open_mode(std::string mode) { open_mode = std::move(mode); }
  // Appends a file opened under `mode` (absent when no mode word preceded it).
  void add_file(std::string name, std::optional<std::string> mode);
  // Attaches an option ("REVERSED", "NO REWIND", "LOCK") to the last file added; ignored when
  // no file has been added yet.
  void add_file_option(std::string option);
  void set_reposition(bool flag) { reposition = flag; }

  // The mode written right after the verb; absent when the statement starts with a file name.
  std::optional<std::string> open_mode;
  std::vector<std::string> file_names;
  // Parallel to file_names: the mode each file was named under, and its options.
  std::vector<std::optional<std::string>> file_modes;
  std::vector<std::vector<std::string>> file_options;
  bool reposition = false;
};

class IOUnlockStatement : public Statement {
 public:
  explicit IOUnlockStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOUnlockStatement"; }

  void set_file_name(std::string name) { file_name = std::move(name); }
  void set_record_scope(std::string scope) { record_scope = std::move(scope); }

  std::optional<std::string> file_name;
  // "RECORD" when RECORD or RECORDS was written.
  std::optional<std::string> record_scope;
};

class AllocateStatement : public Statement {
 public:
  explicit AllocateStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "AllocateStatement"; }

  void set_size_expr(std::string text) { size_expr = std::move(text); }
  void set_data_item(std::string text) { data_item = std::move(text); }
  void set_initialized(bool flag) { initialized = flag; }
  void set_returning_target(std::string name) { returning_target = std::move(name); }

  // ALLOCATE size CHARACTERS: the size operand.
  std::optional<std::string> size_expr;
  // ALLOCATE based-item: the BASED data item.
  std::optional<std::string> data_item;
  bool initialized = false;
  std::optional<std::string> returning_target;
};

class FreeStatement : public Statement {
 public:
  explicit FreeStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "FreeStatement"; }

  void add_pointer_name(std::string name) { pointer_names.push_back(std::move(name)); }

  std::vector<std::string> pointer_names;
};

}  // namespace ostrevan::models
