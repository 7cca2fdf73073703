#pragma once

// The input/output operation log of a parsed program: every CALL and ENTRY linkage item, EXEC
// SQL statement, file operation and ACCEPT or DISPLAY as one record with its direction.

#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/json.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::kastrel {

// Categories: "CALL", "ENTRY", "SQL", "FILE-IO", "CONSOLE-IO". Directions: "INPUT", "OUTPUT",
// "BIDIRECTIONAL". Both are compared exactly; nothing checks them on construction.
struct IOOperation {
  std::string category;
  std::string operation;
  std::string direction;
  std::vector<std::string> variables = {};
  std::optional<std::string> target = std::nullopt;
  std::optional<int> line = std::nullopt;
  core::json::Value details = core::json::Value::object();

  // {"category", "operation", "direction", "variables", "target", "line", "details"}; an
  // absent target or line is null.
  core::json::Value to_dict() const;

  // Field by field; the details compare as mappings, without regard to key order.
  friend bool operator==(const IOOperation& a, const IOOperation& b);
};

struct IOLogReport {
  explicit IOLogReport(std::optional<std::string> program_name,
                       std::vector<IOOperation> operations = {})
      : program_name(std::move(program_name)), operations(std::move(operations)) {}

  std::optional<std::string> program_name;
  std::vector<IOOperation> operations;

  // Views: the report's own records whose field equals the value, in the order of operations.
  std::vector<IOOperation*> inputs();              // direction "INPUT"
  std::vector<IOOperation*> outputs();             // direction "OUTPUT"
  std::vector<IOOperation*> bidirectional();       // direction "BIDIRECTIONAL"
  std::vector<IOOperation*> calls();               // category "CALL" or "ENTRY"
  std::vector<IOOperation*> sql_operations();      // category "SQL"
  std::vector<IOOperation*> file_operations();     // category "FILE-IO"
  std::vector<IOOperation*> console_operations();  // category "CONSOLE-IO"

  // {"program_name", "operations": [...], "summary": {"total", "inputs", "outputs",
  // "bidirectional", "by_category": {"CALL", "ENTRY", "SQL", "FILE-IO", "CONSOLE-IO"}}}.
  core::json::Value to_dict() const;
  // The "summary" member of to_dict(): the totals by direction and by category.
  core::json::Value summary_to_dict() const;
  // to_dict() as JSON text with `indent` (absent: one line).
  std::string to_json(std::optional<int> indent = 2) const;

  friend bool operator==(const IOLogReport&, const IOLogReport&) = default;
};

class Kastrel {
 public:
  // The operations of `ast`'s statements, grouped by pass: CALL, ENTRY, SQL, file, console;
  // within a pass in the order of get_all_statements(). Reads the possible_values that the
  // dynamic CALL analysis wrote, when it ran first.
  IOLogReport analyze(const models::CobolProgram& ast);
};

namespace detail {
// The direction of a CALL USING item's passing mode; "BIDIRECTIONAL" for any other mode.
std::string passing_mode_direction(const std::string& mode);
// The names an SQL text's first "INTO :a, :b ..." phrase gives, cut as ":name" with an ASCII
// letter first and letters, digits and hyphens after it. The text is searched as given.
std::vector<std::string> sql_into_host_vars(const std::string& sql_text);
}  // namespace detail

}  // namespace ostrevan::analysis::kastrel
