#pragma once

// IMS DL/I calls of a parsed program: for every CALL of an IMS interface program (and every
// EXEC DLI command) its function code and the segment names its SSAs address, resolved from
// VALUE clauses and the literals that MOVE statements deliver.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/analysis/name_keys.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::models {
class CallStatement;
class ExecDLIStatement;
class MoveStatement;
}  // namespace ostrevan::models

namespace ostrevan::analysis::vostrand {

// One DL/I call. The USING list of an interface call is: function code, PCB, I/O area, SSAs.
struct IMSDLICall {
  core::SourceLocation location;
  // The interface program upper-cased without quotes ("CBLTDLI"); "" when the CALL names none;
  // "EXEC DLI" for an EXEC DLI command.
  std::string interface;
  // The resolved function code, candidates joined by "/", or absent when unknown.
  std::optional<std::string> function_code;
  // The USING items at positions 0, 1 and 2 as written; absent when the call has none there.
  std::optional<std::string> function_code_var;
  std::optional<std::string> pcb_name;
  std::optional<std::string> io_area_name;
  // The USING items from position 3 on.
  std::vector<std::string> ssa_names = {};
  // Parallel to ssa_names: the segment name, candidates joined by "/", or absent; never "".
  std::vector<std::optional<std::string>> segment_names = {};

  // The first present, non-empty segment name.
  std::optional<std::string> primary_segment() const;

  // {"location": {"line", "column"}, "interface", "function_code", "function_code_var",
  //  "pcb_name", "io_area_name", "ssa_names", "segment_names"}; absent values are null.
  core::json::Value to_dict() const;

  friend bool operator==(const IMSDLICall&, const IMSDLICall&) = default;
};

// An ENTRY 'DLITCBL' statement: the entry point of an IMS batch program.
struct IMSEntryPoint {
  std::string entry_name;
  // The ENTRY's USING names in order (I/O PCB first, then database and alternate PCBs).
  std::vector<std::string> pcb_names = {};
  std::optional<core::SourceLocation> location = std::nullopt;

  // {"entry_name", "pcb_names", "location": {"line", "column"} or null}.
  core::json::Value to_dict() const;

  friend bool operator==(const IMSEntryPoint&, const IMSEntryPoint&) = default;
};

class Vostrand {
 public:
  // One record per IMS interface CALL of the program (get_ims_interface_calls), in source order.
  std::vector<IMSDLICall> analyze(const models::CobolProgram& ast);
  // One record per EXEC DLI command of the program, in source order: function_code the command's
  // function, pcb_name the PCB argument, io_area_name the INTO or FROM argument, ssa_names the
  // SEGMENT arguments as written; a plain SEGMENT name is the segment upper-cased, a data name
  // in parentheses, SEGMENT((name)), resolves like an SSA of that name.
  std::vector<IMSDLICall> analyze_exec_dli(const models::CobolProgram& ast);
  // The records of analyze(ast) followed by those of analyze_exec_dli(ast), from one reading of
  // the program's data items and MOVEs.
  std::vector<IMSDLICall> analyze_all(const models::CobolProgram& ast);

  // The distinct present, non-empty segment names of `calls`, sorted.
  static std::vector<std::string> get_all_segment_names(const std::vector<IMSDLICall>& calls);
  // The ENTRY statements whose name upper-cased is "DLITCBL", in source order.
  static std::vector<IMSEntryPoint> get_entry_points(const models::CobolProgram& ast);

 private:
  using Values = std::set<std::string, std::less<>>;
  using InterfaceCalls = std::vector<const models::CallStatement*>;
  using Commands = std::vector<const models::ExecDLIStatement*>;

  // Fills _names from `ast`, unless it already holds its facts in this call.
  void _track_once(const models::CobolProgram& ast);
  void _reset_and_track(const models::CobolProgram& ast);
  void _collect_data_item(const models::CobolDataItem& item);
  void _track_move_statement(const models::MoveStatement& move);
  std::vector<IMSDLICall> _build_dli_calls(const models::CobolProgram& ast,
                                           const InterfaceCalls& statements);
  std::vector<IMSDLICall> _build_exec_dli_calls(const models::CobolProgram& ast,
                                                const Commands& statements);
  std::optional<std::string> _resolve_func_code(const std::optional<std::string>& var_name) const;
  std::optional<std::string> _resolve_ssa_segment(std::string_view ssa_var) const;

  // What the program says about one upper-cased name.
  struct NameFacts {
    // The last data entry of the name, or null.
    const models::CobolDataItem* item = nullptr;
    // Its VALUE texts and the values MOVEs deliver to it.
    Values values;
    // The values MOVEs deliver to it.
    Values moved;
  };
  name_keys::ByName<NameFacts> _names;
  // The program _names was filled from in the current public call, or null.
  const models::CobolProgram* _tracked = nullptr;
  // Scratch space for upper-cased names.
  mutable std::string _key;
};

namespace detail {
inline constexpr std::array<std::string_view, 16> IMS_FUNCTION_CODES{
    "GU",   "GN",   "GNP",  "GHU",  "GHN",  "GHNP", "ISRT",  "DLET",
    "REPL", "CHKP", "XRST", "XDLT", "XRPL", "TERM", "ROLLB", "PURG"};
inline constexpr std::size_t PARAM_FUNC_CODE = 0;
inline constexpr std::size_t PARAM_PCB = 1;
inline constexpr std::size_t PARAM_IO_AREA = 2;
inline constexpr std::size_t PARAM_SSA_START = 3;
inline constexpr std::size_t SSA_SEGMENT_NAME_LEN = 8;

// `value` trimmed, without one pair of enclosing ' or " quotes.
std::string _strip_quotes(std::string_view value);
// The value of a literal MOVE source (quoted, figurative constant or number); absent otherwise.
std::optional<std::string> _extract_literal(const std::optional<std::string>& source);
}  // namespace detail

}  // namespace ostrevan::analysis::vostrand
