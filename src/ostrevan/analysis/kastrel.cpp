/*
 * Builds a log of a program's input and output from its statement tree. One walk sorts the
 * statements of interest into a list per pass, and then each pass turns its list into records in
 * one shared vector, so the log is grouped by pass and in walk order within a pass. A statement
 * may give several records, for instance one per call parameter. The report selects records by
 * direction or category and counts them for its JSON form, relying on the exact direction and
 * category strings that the append functions write.
 */
#include "ostrevan/analysis/kastrel.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/json_object.hpp"
#include "ostrevan/analysis/node_walk.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::kastrel {
namespace {

using Json = core::json::Value;

// These strings must match what the append functions write: the summary starts a counter for each
// one and passes over a string it does not know.
constexpr std::array<std::string_view, 3> kDirections{"INPUT", "OUTPUT", "BIDIRECTIONAL"};
constexpr std::array<std::string_view, 5> kCategories{"CALL", "ENTRY", "SQL", "FILE-IO",
                                                      "CONSOLE-IO"};

Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Treats an absent text and an empty one alike, so callers can fall back to another name or to
// "UNKNOWN" in both cases.
bool present(const std::optional<std::string>& text) {
  return text && !text->empty();
}

std::optional<int> line_of(const models::ASTNode& node) {
  if (!node.location) return std::nullopt;
  return node.location->line;
}

// Returns pointers into report.operations, const or not as the report is. They keep the order of
// the log and become invalid when the vector is resized or destroyed.
template <class Report, class Keep>
auto select(Report& report, Keep keep) {
  std::vector<decltype(&report.operations.front())> out;
  for (auto& op : report.operations) {
    if (keep(op)) out.push_back(&op);
  }
  return out;
}

bool is_regex_space(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f) || c == 0x85 ||
         c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

// This wider set decides how far the variable list reaches, while is_ascii_name_char decides where
// a name inside it ends. For ":A_B" the list item spans all of it, but the name handed on is "A".
bool is_name_char(char32_t c) {
  return c == '-' || c == '_' || char_classes::is_alnum(c);
}

bool is_ascii_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_name_char(char32_t c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-';
}

// Returns s.size() when the test holds up to the end, so callers must check the index before they
// read at it.
template <class Text>
std::size_t skip_while(const Text& s, std::size_t i, bool (*test)(char32_t)) {
  while (i < s.size() && test(static_cast<char32_t>(s[i])))
    ++i;
  return i;
}

// ":" and one or more name characters at `i`: the end of the item, or npos.
template <class Text>
std::size_t colon_name_at(const Text& s, std::size_t i) {
  // A colon without a name character after it is no item, and neither is a position at the end of
  // the text.
  if (i >= s.size() || s[i] != ':') return Text::npos;
  const std::size_t end = skip_while(s, i + 1, is_name_char);
  return end > i + 1 ? end : Text::npos;
}

template <class Text>
bool is_into_at(const Text& s, std::size_t i) {
  static constexpr std::string_view kInto = "INTO";
  // Needs i to be at most s.size(), or the unsigned difference would wrap; both callers keep to
  // that.
  if (s.size() - i < kInto.size()) return false;
  for (std::size_t k = 0; k < kInto.size(); ++k) {
    const auto c = static_cast<char32_t>(s[i + k]);
    const auto upper = static_cast<char32_t>(kInto[k]);
    // An ASCII capital and its small letter differ by a fixed distance, so no case conversion is
    // needed. The letters may also stand inside a longer word.
    if (c != upper && c != upper + ('a' - 'A')) return false;
  }
  return true;
}

// The names of the first "INTO :a, :b ..." phrase of `s` (a UTF-8 byte view or decoded code
// points), each handed to `take(first, end)` as a range of `s`.
template <class Text, class Take>
void into_host_vars(const Text& s, Take take) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_into_at(s, i)) continue;
    const std::size_t first = skip_while(s, i + 4, is_regex_space);
    std::size_t end = colon_name_at(s, first);
    // "INSERT INTO T VALUES (:A)" has no colon name right after INTO, so the search goes on to a
    // later INTO instead of ending here.
    if (end == Text::npos) continue;
    for (;;) {
      // Spaces and a comma between items are optional, so ":X, :Y", ":X :Y" and ":X:Y" all
      // continue the list. end moves only when a full item follows, so a trailing comma stays
      // outside it.
      std::size_t next = skip_while(s, end, is_regex_space);
      if (next < s.size() && s[next] == ',') next = skip_while(s, next + 1, is_regex_space);
      const std::size_t item_end = colon_name_at(s, next);
      if (item_end == Text::npos) break;
      end = item_end;
    }
    // The second pass reads names within the list just measured. For "INTO :X, :Y FROM T" it hands
    // on X and Y; an item that starts with a digit, such as ":1A", belongs to the list but gives
    // no name.
    for (std::size_t k = first; k < end;) {
      if (s[k] == ':' && k + 1 < end && is_ascii_letter(static_cast<char32_t>(s[k + 1]))) {
        const std::size_t name_end = skip_while(s, k + 2, is_ascii_name_char);
        const std::size_t stop = name_end < end ? name_end : end;
        take(k + 1, stop);
        k = stop;
      } else {
        ++k;
      }
    }
    // Only the first phrase with a host variable counts; any later INTO is not looked at.
    return;
  }
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when `text` holds "INTO" in any case of its ASCII letters.
bool mentions_into(std::string_view text) {
  // Writing the bound as i + 4 keeps it correct for texts shorter than four characters, where
  // size() - 4 would wrap.
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    if (is_into_at(text, i)) return true;
  }
  return false;
}

// The one or two operations of an EXEC SQL statement, appended to `out`.
void append_sql_operations(const models::ExecSQLStatement& sql, std::vector<IOOperation>& out) {
  const bool has_tables = sql.tables && !sql.tables->empty();
  const bool has_cursor = present(sql.cursor_name);
  Json details = Json::object();
  // Room for the two fixed members and the optional ones, so that appending does not reallocate.
  details.get_ref<Json::object_t&>().reserve(2 + (has_tables ? 1 : 0) + (has_cursor ? 1 : 0));
  append_member(details, "sql_type", optional_json(sql.sql_type));
  append_member(details, "sql_text", sql.sql_text);
  if (has_tables) append_member(details, "tables", *sql.tables);
  if (has_cursor) append_member(details, "cursor_name", *sql.cursor_name);
  // The first table stands for the statement; without tables the cursor name does, and that may be
  // absent too.
  const std::optional<std::string> target = has_tables ? sql.tables->front() : sql.cursor_name;

  // The variables found by the parser take precedence; the text is scanned only when there are
  // none.
  std::vector<std::string> into = sql.into_variables;
  // Blanking literals and comments keeps every other character in place, so a text without
  // "INTO" has none once stripped either.
  if (into.empty() && mentions_into(sql.sql_text)) {
    into = detail::sql_into_host_vars(models::_strip_sql_literals_and_comments(sql.sql_text));
  }
  std::vector<std::string> inputs;
  // A host variable that is also an INTO variable counts as output alone. With host variables A,
  // B, C and INTO A, the output record gets A and the input record B and C, in their order of
  // appearance.
  for (const std::string& name : sql.host_variables) {
    if (std::find(into.begin(), into.end(), name) == into.end()) inputs.push_back(name);
  }
  const std::string operation = sql.sql_type.value_or("");
  const std::optional<int> line = line_of(sql);
  // Both flags are taken before the lists are moved into records, since the moved lists can no
  // longer tell whether they held anything.
  const bool has_into = !into.empty();
  const bool has_inputs = !inputs.empty();
  // The last operation takes the details over.
  const auto add = [&](std::string direction, std::vector<std::string> variables, bool last) {
    out.push_back({"SQL", operation, std::move(direction), std::move(variables), target, line,
                   last ? std::move(details) : details});
  };
  // The output record comes first and gives up the details only when no input record follows.
  // Passing true too early would leave the next record with moved-from details.
  if (has_into) add("OUTPUT", std::move(into), !has_inputs);
  if (has_inputs) add("INPUT", std::move(inputs), true);
  // Reached without any variable at all, so the statement type alone sets the direction. Together
  // with the two calls above this gives at least one record per statement; a missing or unlisted
  // type counts as INPUT.
  if (sql.host_variables.empty() && !has_into) {
    const std::string& type = operation;
    if (type == "SELECT" || type == "FETCH") {
      add("OUTPUT", {}, true);
    } else if (type == "OPEN" || type == "CLOSE" || type == "COMMIT" || type == "ROLLBACK") {
      add("BIDIRECTIONAL", {}, true);
    } else {
      add("INPUT", {}, true);
    }
  }
}

}  // namespace

namespace detail {

std::string passing_mode_direction(const std::string& mode) {
  // By CONTENT or by VALUE the called program works on a copy and cannot change the caller's item.
  // Any other mode, an unknown one included, is taken as able to carry data both ways.
  if (mode == "CONTENT" || mode == "VALUE") return "INPUT";
  return "BIDIRECTIONAL";
}

std::vector<std::string> sql_into_host_vars(const std::string& sql_text) {
  std::vector<std::string> names;
  // In pure ASCII text a byte is a character, so the scan can run on the string itself and cut the
  // names straight out of it.
  if (is_ascii(sql_text)) {
    const std::string_view s = sql_text;
    into_host_vars(s, [&](std::size_t first, std::size_t end) {
      names.emplace_back(s.substr(first, end - first));
    });
    return names;
  }
  // Other texts are decoded first, because the character tests expect whole code points, not UTF-8
  // bytes. The ranges then count code points, so the names are cut from the decoded text and
  // encoded again.
  const std::u32string decoded = core::text::decode_utf8(sql_text);
  const std::u32string_view s = decoded;
  into_host_vars(s, [&](std::size_t first, std::size_t end) {
    names.push_back(core::text::encode_utf8(s.substr(first, end - first)));
  });
  return names;
}

}  // namespace detail

// Absent values are written as null instead of being left out, so each record has the same seven
// keys in the same order.
Json IOOperation::to_dict() const {
  Json out = Json::object();
  out["category"] = category;
  out["operation"] = operation;
  out["direction"] = direction;
  out["variables"] = variables;
  out["target"] = optional_json(target);
  out["line"] = line ? Json(*line) : Json(nullptr);
  out["details"] = details;
  return out;
}

bool operator==(const IOOperation& a, const IOOperation& b) {
  // Goes through nlohmann::json because its objects are sorted by key: details with the same
  // members in another order compare equal, which ordered objects would not.
  return a.category == b.category && a.operation == b.operation && a.direction == b.direction &&
         a.variables == b.variables && a.target == b.target && a.line == b.line &&
         nlohmann::json(a.details) == nlohmann::json(b.details);
}

std::vector<IOOperation*> IOLogReport::inputs() {
  return select(*this, [](const IOOperation& op) { return op.direction == "INPUT"; });
}
std::vector<IOOperation*> IOLogReport::outputs() {
  return select(*this, [](const IOOperation& op) { return op.direction == "OUTPUT"; });
}
std::vector<IOOperation*> IOLogReport::bidirectional() {
  return select(*this, [](const IOOperation& op) { return op.direction == "BIDIRECTIONAL"; });
}
// An ENTRY is the receiving side of a call, so both categories are selected together.
std::vector<IOOperation*> IOLogReport::calls() {
  return select(
      *this, [](const IOOperation& op) { return op.category == "CALL" || op.category == "ENTRY"; });
}
std::vector<IOOperation*> IOLogReport::sql_operations() {
  return select(*this, [](const IOOperation& op) { return op.category == "SQL"; });
}
std::vector<IOOperation*> IOLogReport::file_operations() {
  return select(*this, [](const IOOperation& op) { return op.category == "FILE-IO"; });
}
std::vector<IOOperation*> IOLogReport::console_operations() {
  return select(*this, [](const IOOperation& op) { return op.category == "CONSOLE-IO"; });
}

Json IOLogReport::summary_to_dict() const {
  Json by_direction = Json::object();
  // Starting at zero puts each known direction and category in the summary, in fixed order, even
  // when no record has it.
  for (std::string_view d : kDirections)
    by_direction[std::string(d)] = 0;
  Json by_category = Json::object();
  for (std::string_view c : kCategories)
    by_category[std::string(c)] = 0;
  for (const IOOperation& op : operations) {
    // A record with an unknown direction or category adds no key here, but it still counts in the
    // total.
    if (auto found = by_direction.find(op.direction); found != by_direction.end()) {
      *found = found->get<std::int64_t>() + 1;
    }
    if (auto found = by_category.find(op.category); found != by_category.end()) {
      *found = found->get<std::int64_t>() + 1;
    }
  }
  Json summary = Json::object();
  summary["total"] = operations.size();
  summary["inputs"] = by_direction["INPUT"];
  summary["outputs"] = by_direction["OUTPUT"];
  summary["bidirectional"] = by_direction["BIDIRECTIONAL"];
  summary["by_category"] = std::move(by_category);
  return summary;
}

Json IOLogReport::to_dict() const {
  Json ops = Json::array();
  for (const IOOperation& op : operations)
    ops.push_back(op.to_dict());
  Json out = Json::object();
  out["program_name"] = optional_json(program_name);
  out["operations"] = std::move(ops);
  out["summary"] = summary_to_dict();
  return out;
}

std::string IOLogReport::to_json(std::optional<int> indent) const {
  return core::json::dumps(to_dict(), indent);
}

namespace {

// The passes in the order of their records in the log.
enum Pass : std::size_t { kCallPass, kEntryPass, kSqlPass, kFilePass, kConsolePass, kPassCount };

// Makes one record per USING parameter, then one each for RETURNING and GIVING. A call with two
// parameters and a RETURNING item gives three records that share operation, target and line.
void append_call_operations(const models::CallStatement& call, std::vector<IOOperation>& out) {
  const std::string target = present(call.called_program) ? *call.called_program : "UNKNOWN";
  // The possible targets are recorded only for a dynamic call that has some; a static call names
  // its program directly.
  const bool with_values = call.is_dynamic && !call.possible_values.empty();
  // The vector already holds the records of earlier statements, so comparing sizes is how the last
  // step sees that this call added none.
  const std::size_t before = out.size();
  const std::string operation = "CALL " + target;
  const std::optional<int> line = line_of(call);
  const auto add = [&](std::string direction, std::vector<std::string> variables,
                       std::optional<std::string> mode) {
    Json details = Json::object();
    details.get_ref<Json::object_t&>().reserve(1 + (with_values ? 1 : 0) + (mode ? 1 : 0));
    append_member(details, "is_dynamic", call.is_dynamic);
    if (with_values) append_member(details, "possible_values", call.possible_values);
    if (mode) append_member(details, "passing_mode", std::move(*mode));
    out.push_back({"CALL", operation, std::move(direction), std::move(variables), target, line,
                   std::move(details)});
  };
  for (const models::CallParameter& parameter : call.using_parameters) {
    add(detail::passing_mode_direction(parameter.passing_mode), {parameter.name},
        parameter.passing_mode);
  }
  if (present(call.returning_parameter)) add("OUTPUT", {*call.returning_parameter}, "RETURNING");
  if (present(call.giving_parameter)) add("OUTPUT", {*call.giving_parameter}, "GIVING");
  // A call without parameters still leaves one record, with no variables and no passing mode, so
  // that it shows in the log.
  if (out.size() == before) add("BIDIRECTIONAL", {}, std::nullopt);
}

void append_entry_operations(const models::EntryStatement& entry, std::vector<IOOperation>& out) {
  const std::string name = present(entry.entry_name) ? *entry.entry_name : "UNKNOWN";
  const auto add = [&](std::vector<std::string> variables) {
    out.push_back({"ENTRY", "ENTRY " + name, "BIDIRECTIONAL", std::move(variables), name,
                   line_of(entry), Json::object()});
  };
  // An entry without parameters gets one record with an empty variable list; otherwise there is
  // one record per parameter.
  if (entry.using_parameters.empty()) add({});
  for (const std::string& parameter : entry.using_parameters)
    add({parameter});
}

// The order of the arguments is the order of preference: READ passes its INTO target before the
// record name, WRITE its FROM item before the record name.
std::vector<std::string> first_present(const std::optional<std::string>& a,
                                       const std::optional<std::string>& b = std::nullopt) {
  if (present(a)) return {*a};
  if (present(b)) return {*b};
  return {};
}

// The file operations of a statement of the file pass: `kind` is its class among the file
// statement classes, in the order of the dispatch in Kastrel::analyze.
void append_file_operations(const models::ASTNode& stmt, std::size_t kind,
                            std::vector<IOOperation>& out) {
  namespace m = models;
  const auto add = [&](std::string operation, std::string direction,
                       std::vector<std::string> variables, std::optional<std::string> target,
                       Json details) {
    out.push_back({"FILE-IO", std::move(operation), std::move(direction), std::move(variables),
                   std::move(target), line_of(stmt), std::move(details)});
  };
  // kind runs from 0 for READ to 7 for UNLOCK. The casts below are unchecked, so a number that
  // does not match the node's class would read it as the wrong type.
  switch (kind) {
    case 0: {
      const auto& read = static_cast<const m::IOReadStatement&>(stmt);
      add("READ", "INPUT", first_present(read.into_target, read.record_name), read.file_name,
          json_object("access_mode", optional_json(read.access_mode)));
      break;
    }
    case 1: {
      const auto& write = static_cast<const m::IOWriteStatement&>(stmt);
      add("WRITE", "OUTPUT", first_present(write.from_clause, write.record_name), write.file_name,
          json_object("from_clause", optional_json(write.from_clause)));
      break;
    }
    case 2: {
      const auto& open = static_cast<const m::IOOpenStatement&>(stmt);
      const std::string mode = present(open.open_mode) ? *open.open_mode : "UNKNOWN";
      // I-O opens a file both ways, OUTPUT and EXTEND write, and the rest, INPUT as well as
      // "UNKNOWN", count as reading.
      const std::string direction = mode == "I-O"                          ? "BIDIRECTIONAL"
                                    : mode == "OUTPUT" || mode == "EXTEND" ? "OUTPUT"
                                                                           : "INPUT";
      // An OPEN of three files gives three records that differ in their target alone; with no file
      // names there is no record.
      for (const std::string& file : open.file_names)
        add("OPEN " + mode, direction, {}, file, json_object("open_mode", mode));
      break;
    }
    case 3:
      // Like OPEN, a CLOSE gives one record per file.
      for (const std::string& file : static_cast<const m::IOCloseStatement&>(stmt).file_names)
        add("CLOSE", "BIDIRECTIONAL", {}, file, Json::object());
      break;
    case 4: {
      const auto& rewrite = static_cast<const m::IORewriteStatement&>(stmt);
      add("REWRITE", "OUTPUT", first_present(rewrite.record_name), rewrite.file_name,
          Json::object());
      break;
    }
    case 5:
      add("DELETE", "OUTPUT", {}, static_cast<const m::IODeleteStatement&>(stmt).file_name,
          Json::object());
      break;
    case 6: {
      const auto& start = static_cast<const m::IOStartStatement&>(stmt);
      // START positions the file and transfers no record, hence the empty variable list.
      add("START", "INPUT", {}, start.file_name,
          json_object("key_condition", optional_json(start.key_condition)));
      break;
    }
    case 7: {
      const auto& unlock = static_cast<const m::IOUnlockStatement&>(stmt);
      add("UNLOCK", "BIDIRECTIONAL", {}, unlock.file_name,
          json_object("record_scope", optional_json(unlock.record_scope)));
      break;
    }
  }
}

void append_accept_operation(const models::IOAcceptStatement& accept,
                             std::vector<IOOperation>& out) {
  // The source named in the statement serves as the target and is repeated in the details, where
  // its absence is shown as null.
  out.push_back({"CONSOLE-IO", "ACCEPT", "INPUT", first_present(accept.target), accept.from_source,
                 line_of(accept), json_object("from_source", optional_json(accept.from_source))});
}

void append_display_operation(const models::DisplayStatement& display,
                              std::vector<IOOperation>& out) {
  out.push_back({"CONSOLE-IO", "DISPLAY", "OUTPUT", display.display_items, display.output_device,
                 line_of(display),
                 json_object("output_device", optional_json(display.output_device))});
}

// Asks for the memory of a logged statement's own members, which follow its Statement part
// (the walk has read the start of the node already).
void fetch_members(const models::ASTNode* node) {
  // The address is only computed and handed on; nothing is read through it here. The two requests
  // lie 64 bytes apart, a common cache line size.
  const char* members = reinterpret_cast<const char*>(node) + sizeof(models::Statement);
  node_walk::fetch_ahead(members);
  node_walk::fetch_ahead(members + 64);
}

}  // namespace

IOLogReport Kastrel::analyze(const models::CobolProgram& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  namespace m = models;
  // One walk sorts the statements of the passes into a list per pass; the records are then made
  // pass by pass into one vector, sized for a record per statement.
  struct Logged {
    std::size_t kind;
    const m::ASTNode* node;
  };
  std::array<std::vector<Logged>, kPassCount> passes;
  std::size_t logged = 0;
  m::for_each_statement(ast.procedure_division.get(), [&](const m::ASTNode& node) {
    // The kind is the position of the node's class in this list, and the ranges below, the switch
    // and the kind - 3 handed to append_file_operations all depend on that order.
    // IORewriteStatement has position 7 and so becomes case 4 there. A class inserted in the
    // middle shifts them all.
    const std::size_t kind =
        m::class_index<m::CallStatement, m::EntryStatement, m::ExecSQLStatement, m::IOReadStatement,
                       m::IOWriteStatement, m::IOOpenStatement, m::IOCloseStatement,
                       m::IORewriteStatement, m::IODeleteStatement, m::IOStartStatement,
                       m::IOUnlockStatement, m::IOAcceptStatement, m::DisplayStatement>(node);
    const std::size_t pass = kind == 0   ? kCallPass
                             : kind == 1 ? kEntryPass
                             : kind == 2 ? kSqlPass
                             : kind < 11 ? kFilePass
                             : kind < 13 ? kConsolePass
                                         : kPassCount;
    // kPassCount doubles as the mark of a statement that belongs to no pass, and it is no valid
    // index into passes.
    if (pass == kPassCount) return;
    // The node pointers belong to the tree and are used only until this method returns.
    passes[pass].push_back({kind, &node});
    ++logged;
  });
  std::vector<IOOperation> operations;
  // An estimate, not a limit: a call with several parameters makes more records than this and the
  // vector then grows.
  operations.reserve(logged);
  constexpr std::size_t kAhead = 8;
  // Walks the passes in the order of the enum, so all CALL records come before the first SQL
  // record, whatever their order in the source.
  for (const std::vector<Logged>& pass : passes) {
    for (std::size_t i = 0; i < pass.size(); ++i) {
      // Requests the node eight places ahead, so its members may have arrived by the time the loop
      // gets there; the last eight nodes of a pass have no such successor.
      if (i + kAhead < pass.size()) fetch_members(pass[i + kAhead].node);
      const auto [kind, node] = pass[i];
      switch (kind) {
        case 0:
          append_call_operations(static_cast<const m::CallStatement&>(*node), operations);
          break;
        case 1:
          append_entry_operations(static_cast<const m::EntryStatement&>(*node), operations);
          break;
        case 2:
          append_sql_operations(static_cast<const m::ExecSQLStatement&>(*node), operations);
          break;
        case 11:
          append_accept_operation(static_cast<const m::IOAcceptStatement&>(*node), operations);
          break;
        case 12:
          append_display_operation(static_cast<const m::DisplayStatement&>(*node), operations);
          break;
        // Kinds 3 to 10 end up here; subtracting 3 gives the 0 to 7 that the file switch expects.
        default:
          append_file_operations(*node, kind - 3, operations);
          break;
      }
    }
  }
  return IOLogReport(ast.program_name, std::move(operations));
}

}  // namespace ostrevan::analysis::kastrel
