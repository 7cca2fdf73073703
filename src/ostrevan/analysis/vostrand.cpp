/*
 * Turns the IMS requests of a COBOL program, interface CALLs and EXEC DLI commands alike, into
 * records of function code, PCB, I/O area and segment names. One statement walk picks the
 * requests; operands that are variables are then looked up in `_names`, which is filled from VALUE
 * clauses first and MOVEs second. That table is built only when a request needs it, and at most
 * once per analysis, with `_tracked` telling which program it belongs to. Values are gathered
 * without regard to control flow, so a variable that may hold several gives them all, joined by
 * "/".
 */
#include "ostrevan/analysis/vostrand.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/figurative_constants.hpp"
#include "ostrevan/analysis/node_walk.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::vostrand {
namespace {

using core::text::upper;
using name_keys::entry_of;
using name_keys::rstrip_ascii;
using name_keys::strip_ascii;
using name_keys::upper_into;
using Json = core::json::Value;
using Values = std::set<std::string, std::less<>>;

// An absent value is written as null rather than dropped, so that records keep the same keys.
Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The size test keeps a lone quote from serving as both ends, and the two ends must be the same
// kind of quote.
bool is_quoted(std::string_view s) {
  return s.size() >= 2 && s.front() == s.back() && (s.front() == '\'' || s.front() == '"');
}

// The comparison is exact, so callers pass the code trimmed and upper-cased.
bool is_function_code(std::string_view code) {
  return std::find(detail::IMS_FUNCTION_CODES.begin(), detail::IMS_FUNCTION_CODES.end(), code) !=
         detail::IMS_FUNCTION_CODES.end();
}

// The VALUE text of an entry: the clause with its quote characters removed at both ends.
std::string value_text(const std::string& clause) {
  return std::string(strip_ascii(clause, "'\""));
}

// The segment-name part of an SSA value: its first 8 characters, right-trimmed.
std::string segment_part(std::string_view value) {
  // The slice counts code points, so a character beyond ASCII is not cut in half. "PART    (KEY"
  // is cut to "PART    " and trimmed to "PART"; a blank value leaves an empty string, which
  // callers do not take as a segment name.
  return std::string(rstrip_ascii(core::text::codepoint_slice(
      value, 0, static_cast<std::ptrdiff_t>(detail::SSA_SEGMENT_NAME_LEN))));
}

// Absent for no candidate, the candidate itself for one, else the sorted candidates joined by
// "/" (a std::set is in code-point order).
std::optional<std::string> joined(const Values& candidates) {
  // The order of insertion does not show in the result: "GU" followed by "GN" gives "GN/GU".
  if (candidates.empty()) return std::nullopt;
  std::string out;
  bool first = true;
  for (const std::string& candidate : candidates) {
    if (!first) out += '/';
    out += candidate;
    first = false;
  }
  return out;
}

// Values that differ only after the name part merge into one candidate: "PART    (A" and "PART
// (B" both leave "PART".
void add_segment_candidates(const Values& values, Values& candidates) {
  for (const std::string& value : values) {
    std::string part = segment_part(value);
    if (!part.empty()) candidates.insert(std::move(part));
  }
}

// Looks at direct children only and passes over those that are not data items. An SSA laid out as
// a group has its segment name in its first field.
const models::CobolDataItem* first_data_child(const models::CobolDataItem& item) {
  for (const models::NodePtr& child : item.children) {
    if (const auto* data = models::node_cast<models::CobolDataItem>(child.get())) return data;
  }
  return nullptr;
}

// True when `call` names an IMS interface program: CBLTDLI, AIBTDLI or CEETDLI, compared
// trimmed, upper-cased and without one pair of quotes.
bool calls_ims_interface(const models::CallStatement& call) {
  if (!call.called_program) return false;
  std::string_view name = core::text::strip(*call.called_program);
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
      name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  // An ASCII name is compared in place, without an upper-cased copy; other names go through
  // upper(), because the ASCII comparison does not fold their letters.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const auto is = [&](std::string_view interface) {
    return ascii ? core::text::equals_ascii_upper(name, interface) : upper(name) == interface;
  };
  return is("CBLTDLI") || is("AIBTDLI") || is("CEETDLI");
}

// True when `text` is one or more code points that are all digits.
bool all_digits(std::string_view text) {
  // Needed because all_of is true for an empty range, which would make empty text a number.
  if (text.empty()) return false;
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // Digits of other scripts take several bytes each, so the text is decoded before each code point
  // is tested.
  const std::u32string code_points = core::text::decode_utf8(text);
  return std::all_of(code_points.begin(), code_points.end(), char_classes::is_digit);
}

// Returns a reference into the statement, or to a static empty optional when the option is
// missing, so it stays valid as long as the statement does. An option without an argument looks
// the same as a missing one.
const std::optional<std::string>& argument_of(const models::ExecDLIStatement& stmt,
                                              std::string_view name) {
  static const std::optional<std::string> kNone;
  const models::ExecOption* option = stmt.options.find(name);
  return option != nullptr ? option->argument : kNone;
}

// The IMS interface CALLs and the EXEC DLI commands of the program, each in statement order,
// from one walk; a kind that is not wanted stays empty.
struct DliStatements {
  // Both lists point into the program's tree and are valid only while it lives.
  std::vector<const models::CallStatement*> interface_calls;
  std::vector<const models::ExecDLIStatement*> commands;
};

DliStatements dli_statements(const models::CobolProgram& ast, bool calls, bool commands) {
  DliStatements out;
  models::for_each_statement(ast.procedure_division.get(), [&](const models::ASTNode& node) {
    // The index follows the order of the template arguments: 0 is CallStatement, 1 is
    // ExecDLIStatement. The static_casts below depend on it, so the cases must change along with
    // the list.
    switch (models::class_index<models::CallStatement, models::ExecDLIStatement>(node)) {
      case 0:
        if (const auto& call = static_cast<const models::CallStatement&>(node);
            calls && calls_ims_interface(call))
          out.interface_calls.push_back(&call);
        break;
      case 1:
        if (commands) out.commands.push_back(&static_cast<const models::ExecDLIStatement&>(node));
        break;
    }
  });
  return out;
}

}  // namespace

// Takes the first segment in SSA order that was resolved; unresolved SSAs keep an empty place in
// `segment_names` and are passed over.
std::optional<std::string> IMSDLICall::primary_segment() const {
  for (const std::optional<std::string>& name : segment_names) {
    if (name && !name->empty()) return name;
  }
  return std::nullopt;
}

// Unresolved segments are written as null and not left out, so that position i of "segment_names"
// still belongs to position i of "ssa_names".
Json IMSDLICall::to_dict() const {
  Json segments = Json::array();
  for (const std::optional<std::string>& name : segment_names)
    segments.push_back(optional_json(name));
  Json out = Json::object();
  out["location"] = location.to_dict();
  out["interface"] = interface;
  out["function_code"] = optional_json(function_code);
  out["function_code_var"] = optional_json(function_code_var);
  out["pcb_name"] = optional_json(pcb_name);
  out["io_area_name"] = optional_json(io_area_name);
  out["ssa_names"] = ssa_names;
  out["segment_names"] = std::move(segments);
  return out;
}

Json IMSEntryPoint::to_dict() const {
  Json out = Json::object();
  out["entry_name"] = entry_name;
  out["pcb_names"] = pcb_names;
  out["location"] = location ? location->to_dict() : Json(nullptr);
  return out;
}

// Blanks are trimmed outside the quotes only, and a single pair of quotes is removed; blanks
// within the literal stay.
std::string detail::_strip_quotes(std::string_view value) {
  const std::string_view trimmed = strip_ascii(value);
  if (is_quoted(trimmed)) return std::string(trimmed.substr(1, trimmed.size() - 2));
  return std::string(trimmed);
}

// Tells a literal MOVE source from a data name, for which it returns nothing. A quoted literal
// loses its quotes, a figurative constant becomes its value, and a number is returned as written,
// sign and decimal point included.
std::optional<std::string> detail::_extract_literal(const std::optional<std::string>& source) {
  if (!source || source->empty()) return std::nullopt;
  const std::string_view trimmed = strip_ascii(*source);
  if (is_quoted(trimmed)) return std::string(trimmed.substr(1, trimmed.size() - 2));
  if (const auto figurative = figurative_constants::value_of(trimmed))
    return std::string(*figurative);
  // Leading signs are set aside for the digit test only. For text made of signs alone the search
  // finds nothing, and min() turns that into an empty number, which all_digits refuses.
  const std::string_view number =
      trimmed.substr(std::min(trimmed.find_first_not_of("+-"), trimmed.size()));
  const std::size_t point = number.find('.');
  if (point == std::string_view::npos) {
    if (all_digits(number)) return std::string(trimmed);
    return std::nullopt;
  }
  // One point is removed before the test: "-12.5" is tested as "125" and returned as "-12.5",
  // while "1.2.3" leaves "12.3" and is refused.
  std::string digits(number);
  digits.erase(point, 1);
  if (all_digits(digits)) return std::string(trimmed);
  return std::nullopt;
}

std::vector<IMSDLICall> Vostrand::analyze(const models::CobolProgram& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  // Forces a rebuild when the table is next needed: a different program may occupy the address of
  // an earlier one, so an equal pointer does not prove that the table fits.
  _tracked = nullptr;
  return _build_dli_calls(ast, dli_statements(ast, true, false).interface_calls);
}

std::vector<IMSDLICall> Vostrand::analyze_exec_dli(const models::CobolProgram& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _tracked = nullptr;
  return _build_exec_dli_calls(ast, dli_statements(ast, false, true).commands);
}

// `_tracked` is cleared once for both kinds, so a table built for the CALLs also serves the
// commands. The result has all CALLs first and then all commands, not their mixed order in the
// source.
std::vector<IMSDLICall> Vostrand::analyze_all(const models::CobolProgram& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _tracked = nullptr;
  const DliStatements statements = dli_statements(ast, true, true);
  std::vector<IMSDLICall> calls = _build_dli_calls(ast, statements.interface_calls);
  std::vector<IMSDLICall> commands = _build_exec_dli_calls(ast, statements.commands);
  calls.reserve(calls.size() + commands.size());
  std::move(commands.begin(), commands.end(), std::back_inserter(calls));
  return calls;
}

std::vector<IMSDLICall> Vostrand::_build_exec_dli_calls(const models::CobolProgram& ast,
                                                        const Commands& statements) {
  std::vector<IMSDLICall> calls;
  calls.reserve(statements.size());
  node_walk::for_each_fetched(statements, [&](const models::ExecDLIStatement& stmt) {
    // The command itself supplies the function code, so no variable is recorded for it. A
    // statement without a location gets 0, 0.
    IMSDLICall call{
        stmt.location.value_or(core::SourceLocation(0, 0)),
        "EXEC DLI",
        stmt.function.empty() ? std::nullopt : std::optional<std::string>(stmt.function),
        std::nullopt,
        argument_of(stmt, "PCB"),
        argument_of(stmt, "INTO")};
    // INTO takes precedence; FROM is read only when INTO is missing or has no argument.
    if (!call.io_area_name) call.io_area_name = argument_of(stmt, "FROM");
    // All options are scanned, since a command that works on a path of segments repeats SEGMENT,
    // and a lookup by name returns a single option.
    for (const models::ExecOption& option : stmt.options) {
      if (option.name != "SEGMENT") continue;
      std::string name = option.argument.value_or("");
      const std::string_view trimmed = strip_ascii(name);
      std::optional<std::string> segment;
      // Parentheses mean that a variable holds the segment name, so the table is built here at the
      // latest. "(WS-SEG)" looks up WS-SEG, plain "parta" is the name itself and gives "PARTA",
      // and "()" stays unresolved.
      if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') {
        _track_once(ast);
        segment = _resolve_ssa_segment(strip_ascii(trimmed.substr(1, trimmed.size() - 2)));
      } else if (!trimmed.empty()) {
        segment = upper(trimmed);
      }
      // `name` is moved only now because `trimmed` is a view into it.
      call.ssa_names.push_back(std::move(name));
      call.segment_names.push_back(std::move(segment));
    }
    calls.push_back(std::move(call));
  });
  return calls;
}

// The set drops duplicates and sorts the names. Joined candidates such as "A/B" count as one name
// and are not split.
std::vector<std::string> Vostrand::get_all_segment_names(const std::vector<IMSDLICall>& calls) {
  std::set<std::string> names;
  for (const IMSDLICall& call : calls) {
    for (const std::optional<std::string>& name : call.segment_names) {
      if (name && !name->empty()) names.insert(*name);
    }
  }
  return {names.begin(), names.end()};
}

std::vector<IMSEntryPoint> Vostrand::get_entry_points(const models::CobolProgram& ast) {
  std::vector<IMSEntryPoint> entries;
  models::for_each_statement(ast.procedure_division.get(), [&entries](const models::ASTNode& node) {
    const auto* found = models::node_cast<models::EntryStatement>(&node);
    if (found == nullptr) return;
    const models::EntryStatement& entry = *found;
    std::string name = upper(entry.entry_name.value_or(""));
    // DLITCBL is the entry point through which IMS hands a batch program its PCBs, so the USING
    // list of this ENTRY holds the PCB names.
    if (name != "DLITCBL") return;
    entries.push_back({std::move(name), entry.using_parameters, entry.location});
  });
  return entries;
}

void Vostrand::_track_once(const models::CobolProgram& ast) {
  if (_tracked == &ast) return;
  _reset_and_track(ast);
  // Set last: if tracking throws, a half-filled table is not taken for a finished one.
  _tracked = &ast;
}

void Vostrand::_reset_and_track(const models::CobolProgram& ast) {
  _names.clear();
  // Every data item is known before the first MOVE is followed; both are taken in walk order.
  // The program itself is neither: the walk starts at its children.
  std::vector<const models::CobolDataItem*> items;
  std::vector<const models::MoveStatement*> moves;
  models::for_each_descendant(ast, [&](const models::NodePtr& child) {
    const models::ASTNode& node = *child;
    switch (models::class_index<models::CobolDataItem, models::MoveStatement>(node)) {
      case 0:
        items.push_back(&static_cast<const models::CobolDataItem&>(node));
        break;
      case 1:
        moves.push_back(&static_cast<const models::MoveStatement&>(node));
        break;
    }
  });
  // An estimate that saves rehashing, not a limit: a MOVE with several targets can add more than
  // one name.
  _names.reserve(items.size() + moves.size());
  node_walk::for_each_item_then_move(
      items, moves, [this](const models::CobolDataItem& item) { _collect_data_item(item); },
      [this](const models::MoveStatement& move) { _track_move_statement(move); });
}

// Names are stored without qualification, so items of the same name share one entry: `item` ends
// as the last one walked, while `values` collects the VALUE texts of all of them.
void Vostrand::_collect_data_item(const models::CobolDataItem& item) {
  if (!item.name || item.name->empty()) return;
  NameFacts& facts = entry_of(_names, upper_into(_key, *item.name));
  facts.item = &item;
  if (item.value_clause) facts.values.insert(value_text(*item.value_clause));
}

// A sender with known values passes on all of them; otherwise the source must be a literal. The
// MOVEs are followed once, in order, so MOVE A TO B ahead of MOVE 'GU' TO A does not bring 'GU' to
// B.
void Vostrand::_track_move_statement(const models::MoveStatement& move) {
  if (!move.source || move.source->empty() || move.targets.empty()) return;
  if (const auto sender = _names.find(upper_into(_key, *move.source));
      sender != _names.end() && !sender->second.values.empty()) {
    // Entries of an unordered_map stay in place as it grows, and a target that is the sender
    // itself gains nothing from its own values: the sender's set is read where it is.
    const Values& values = sender->second.values;
    for (const std::string& target : move.targets) {
      NameFacts& facts = entry_of(_names, upper_into(_key, target));
      facts.values.insert(values.begin(), values.end());
      // `moved` records what MOVEs brought, apart from VALUE texts. _resolve_ssa_segment reads it
      // for the first field of a group, where the VALUE of another item with the same name must
      // not slip in.
      facts.moved.insert(values.begin(), values.end());
    }
    return;
  }
  const std::optional<std::string> literal = detail::_extract_literal(move.source);
  if (!literal) return;
  for (const std::string& target : move.targets) {
    NameFacts& facts = entry_of(_names, upper_into(_key, target));
    facts.values.insert(*literal);
    facts.moved.insert(*literal);
  }
}

std::vector<IMSDLICall> Vostrand::_build_dli_calls(const models::CobolProgram& ast,
                                                   const InterfaceCalls& interface_calls) {
  std::vector<IMSDLICall> calls;
  // Leaves before the table is built, so a program without interface CALLs is spared the walk over
  // its data items and MOVEs.
  if (interface_calls.empty()) return calls;
  _track_once(ast);
  calls.reserve(interface_calls.size());
  for (const models::CallStatement* statement : interface_calls) {
    const models::CallStatement& stmt = *statement;
    const auto& items = stmt.using_parameters;
    // A CALL may pass fewer operands than the full parameter list; a position past its end is
    // absent.
    const auto name_at = [&](std::size_t position) -> std::optional<std::string> {
      if (items.size() > position) return items[position].name;
      return std::nullopt;
    };
    IMSDLICall call{stmt.location.value_or(core::SourceLocation(0, 0)),
                    upper(detail::_strip_quotes(stmt.called_program.value_or(""))),
                    std::nullopt,
                    name_at(detail::PARAM_FUNC_CODE),
                    name_at(detail::PARAM_PCB),
                    name_at(detail::PARAM_IO_AREA)};
    // The operand's name stays in `function_code_var` even when no code can be found for it.
    call.function_code = _resolve_func_code(call.function_code_var);
    // The operands from this position on are SSAs. Both lists grow together, and an SSA that
    // cannot be resolved adds an absent segment.
    for (std::size_t i = detail::PARAM_SSA_START; i < items.size(); ++i) {
      call.ssa_names.push_back(items[i].name);
      call.segment_names.push_back(_resolve_ssa_segment(items[i].name));
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

// Tries the operand as a quoted literal, then as a name that is itself a function code, and last
// through the values tracked for it.
std::optional<std::string> Vostrand::_resolve_func_code(
    const std::optional<std::string>& var_name) const {
  if (!var_name || var_name->empty()) return std::nullopt;
  const std::string_view trimmed = strip_ascii(*var_name);
  if (is_quoted(trimmed)) {
    // A literal is taken as written, without a check against the known codes.
    std::string code = upper(strip_ascii(trimmed.substr(1, trimmed.size() - 2)));
    if (code.empty()) return std::nullopt;
    return code;
  }
  const std::string_view normalized = upper_into(_key, trimmed);
  // Such a name wins over whatever values were tracked for it.
  if (is_function_code(normalized)) return std::string(normalized);
  const auto tracked = _names.find(normalized);
  if (tracked == _names.end() || tracked->second.values.empty()) return std::nullopt;
  Values candidates;
  Values codes;
  for (const std::string& value : tracked->second.values) {
    std::string candidate = upper(strip_ascii(value));
    if (is_function_code(candidate)) codes.insert(candidate);
    candidates.insert(std::move(candidate));
  }
  // Known codes push out the other values, such as an initial VALUE that is no code. If none is
  // known, all values are reported, so an unlisted code still shows.
  return joined(codes.empty() ? candidates : codes);
}

// Looks for the segment name in the first field of a group, then in the item's own VALUE, then in
// the tracked values; the first source that applies decides.
std::optional<std::string> Vostrand::_resolve_ssa_segment(std::string_view ssa_var) const {
  if (ssa_var.empty()) return std::nullopt;
  const auto found = _names.find(upper_into(_key, ssa_var));
  if (found == _names.end()) return std::nullopt;
  const NameFacts& facts = found->second;
  if (facts.item != nullptr) {
    const models::CobolDataItem& item = *facts.item;
    if (const models::CobolDataItem* field = first_data_child(item)) {
      Values candidates;
      if (field->value_clause) {
        std::string part = segment_part(value_text(*field->value_clause));
        if (!part.empty()) candidates.insert(std::move(part));
      }
      // Overwrites the shared `_key` buffer, which does no harm to `facts`: it refers to the table
      // entry and not to the key text.
      const auto moved =
          _names.find(upper_into(_key, field->name ? std::string_view(*field->name) : ""));
      if (moved != _names.end()) add_segment_candidates(moved->second.moved, candidates);
      // A group whose first field yields no name falls through to the VALUE of the group itself.
      if (!candidates.empty()) return joined(candidates);
    }
    // A VALUE clause on the item decides alone; values moved to the item count only where it has
    // none.
    if (item.value_clause) {
      std::string part = segment_part(value_text(*item.value_clause));
      if (part.empty()) return std::nullopt;
      return part;
    }
  }
  // Reached by items without a VALUE clause and by names known only as MOVE targets. A moved
  // 'PARTROOT(KEY' gives PARTROOT; without usable values the result is absent.
  Values candidates;
  add_segment_candidates(facts.values, candidates);
  return joined(candidates);
}

}  // namespace ostrevan::analysis::vostrand
