#include "ostrevan/analysis/kastrel.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/json_object.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::kastrel {
namespace {

using Json = core::json::Value;

constexpr std::array<std::string_view, 3> kDirections{"INPUT", "OUTPUT", "BIDIRECTIONAL"};
constexpr std::array<std::string_view, 5> kCategories{"CALL", "ENTRY", "SQL", "FILE-IO",
                                                      "CONSOLE-IO"};

Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

bool present(const std::optional<std::string>& text) {
  return text && !text->empty();
}

std::optional<int> line_of(const models::ASTNode& node) {
  if (!node.location) return std::nullopt;
  return node.location->line;
}

// A node of a class that one of the passes reads.
bool of_a_logged_class(const models::ASTNode& node) {
  namespace m = models;
  using Index = std::size_t (*)(const m::ASTNode&);
  constexpr Index index =
      &m::class_index<m::CallStatement, m::EntryStatement, m::ExecSQLStatement, m::IOReadStatement,
                      m::IOWriteStatement, m::IOOpenStatement, m::IOCloseStatement,
                      m::IORewriteStatement, m::IODeleteStatement, m::IOStartStatement,
                      m::IOUnlockStatement, m::IOAcceptStatement, m::DisplayStatement>;
  return index(node) < 13;
}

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

bool is_name_char(char32_t c) {
  return c == '-' || c == '_' || char_classes::is_alnum(c);
}

bool is_ascii_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_name_char(char32_t c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-';
}

std::size_t skip_while(const std::u32string& s, std::size_t i, bool (*test)(char32_t)) {
  while (i < s.size() && test(s[i]))
    ++i;
  return i;
}

// ":" and one or more name characters at `i`: the end of the item, or npos.
std::size_t colon_name_at(const std::u32string& s, std::size_t i) {
  if (i >= s.size() || s[i] != ':') return std::u32string::npos;
  const std::size_t end = skip_while(s, i + 1, is_name_char);
  return end > i + 1 ? end : std::u32string::npos;
}

bool is_into_at(const std::u32string& s, std::size_t i) {
  static constexpr std::u32string_view kInto = U"INTO";
  if (s.size() - i < kInto.size()) return false;
  for (std::size_t k = 0; k < kInto.size(); ++k) {
    const char32_t c = s[i + k];
    if (c != kInto[k] && c != kInto[k] + ('a' - 'A')) return false;
  }
  return true;
}

// The one or two operations of an EXEC SQL statement, appended to `out`.
void append_sql_operations(const models::ExecSQLStatement& sql, std::vector<IOOperation>& out) {
  Json details = Json::object();
  details["sql_type"] = optional_json(sql.sql_type);
  details["sql_text"] = sql.sql_text;
  const bool has_tables = sql.tables && !sql.tables->empty();
  if (has_tables) details["tables"] = *sql.tables;
  if (present(sql.cursor_name)) details["cursor_name"] = *sql.cursor_name;
  const std::optional<std::string> target = has_tables ? sql.tables->front() : sql.cursor_name;

  std::vector<std::string> into = sql.into_variables;
  if (into.empty() && !sql.sql_text.empty()) {
    into = detail::sql_into_host_vars(models::_strip_sql_literals_and_comments(sql.sql_text));
  }
  std::vector<std::string> inputs;
  for (const std::string& name : sql.host_variables) {
    if (std::find(into.begin(), into.end(), name) == into.end()) inputs.push_back(name);
  }
  const std::string operation = sql.sql_type.value_or("");
  const std::optional<int> line = line_of(sql);
  const bool has_into = !into.empty();
  const bool has_inputs = !inputs.empty();
  // The last operation takes the details over.
  const auto add = [&](std::string direction, std::vector<std::string> variables, bool last) {
    out.push_back({"SQL", operation, std::move(direction), std::move(variables), target, line,
                   last ? std::move(details) : details});
  };
  if (has_into) add("OUTPUT", std::move(into), !has_inputs);
  if (has_inputs) add("INPUT", std::move(inputs), true);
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
  if (mode == "CONTENT" || mode == "VALUE") return "INPUT";
  return "BIDIRECTIONAL";
}

std::vector<std::string> sql_into_host_vars(const std::string& sql_text) {
  const std::u32string s = core::text::decode_utf8(sql_text);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_into_at(s, i)) continue;
    const std::size_t first = skip_while(s, i + 4, is_regex_space);
    std::size_t end = colon_name_at(s, first);
    if (end == std::u32string::npos) continue;
    for (;;) {
      std::size_t next = skip_while(s, end, is_regex_space);
      if (next < s.size() && s[next] == ',') next = skip_while(s, next + 1, is_regex_space);
      const std::size_t item_end = colon_name_at(s, next);
      if (item_end == std::u32string::npos) break;
      end = item_end;
    }
    std::vector<std::string> names;
    for (std::size_t k = first; k < end;) {
      if (s[k] == ':' && k + 1 < end && is_ascii_letter(s[k + 1])) {
        const std::size_t name_end = skip_while(s, k + 2, is_ascii_name_char);
        const std::size_t stop = name_end < end ? name_end : end;
        names.push_back(
            core::text::encode_utf8(std::u32string_view(s).substr(k + 1, stop - k - 1)));
        k = stop;
      } else {
        ++k;
      }
    }
    return names;
  }
  return {};
}

}  // namespace detail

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
  for (std::string_view d : kDirections)
    by_direction[std::string(d)] = 0;
  Json by_category = Json::object();
  for (std::string_view c : kCategories)
    by_category[std::string(c)] = 0;
  for (const IOOperation& op : operations) {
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

IOLogReport Kastrel::analyze(const models::CobolProgram& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _operations.clear();
  // The passes see only the statements of their classes, so they walk those alone.
  Statements statements;
  for (const models::ASTNode* node : ast.statement_nodes()) {
    if (of_a_logged_class(*node)) statements.push_back(node);
  }
  _collect_call_operations(statements);
  _collect_entry_operations(statements);
  _collect_sql_operations(statements);
  _collect_file_io_operations(statements);
  _collect_console_io_operations(statements);
  return IOLogReport(ast.program_name, _operations);
}

void Kastrel::_collect_call_operations(const Statements& statements) {
  for (const models::ASTNode* node : statements) {
    const auto* call = models::node_cast<models::CallStatement>(node);
    if (call == nullptr) continue;
    const std::string target = present(call->called_program) ? *call->called_program : "UNKNOWN";
    Json base = Json::object();
    base["is_dynamic"] = call->is_dynamic;
    if (call->is_dynamic && !call->possible_values.empty()) {
      base["possible_values"] = call->possible_values;
    }
    const std::size_t before = _operations.size();
    const std::string operation = "CALL " + target;
    const std::optional<int> line = line_of(*call);
    const auto add = [&](std::string direction, std::vector<std::string> variables,
                         std::optional<std::string> mode) {
      Json details = base;
      if (mode) append_member(details, "passing_mode", std::move(*mode));
      _operations.push_back({"CALL", operation, std::move(direction), std::move(variables), target,
                             line, std::move(details)});
    };
    for (const models::CallParameter& parameter : call->using_parameters) {
      add(detail::passing_mode_direction(parameter.passing_mode), {parameter.name},
          parameter.passing_mode);
    }
    if (present(call->returning_parameter)) {
      add("OUTPUT", {*call->returning_parameter}, "RETURNING");
    }
    if (present(call->giving_parameter)) add("OUTPUT", {*call->giving_parameter}, "GIVING");
    if (_operations.size() == before) add("BIDIRECTIONAL", {}, std::nullopt);
  }
}

void Kastrel::_collect_entry_operations(const Statements& statements) {
  for (const models::ASTNode* node : statements) {
    const auto* entry = models::node_cast<models::EntryStatement>(node);
    if (entry == nullptr) continue;
    const std::string name = present(entry->entry_name) ? *entry->entry_name : "UNKNOWN";
    const auto add = [&](std::vector<std::string> variables) {
      _operations.push_back({"ENTRY", "ENTRY " + name, "BIDIRECTIONAL", std::move(variables), name,
                             line_of(*entry), Json::object()});
    };
    if (entry->using_parameters.empty()) add({});
    for (const std::string& parameter : entry->using_parameters)
      add({parameter});
  }
}

void Kastrel::_collect_sql_operations(const Statements& statements) {
  for (const models::ASTNode* node : statements) {
    const auto* stmt = models::node_cast<models::ExecSQLStatement>(node);
    if (stmt == nullptr) continue;
    append_sql_operations(*stmt, _operations);
  }
}

void Kastrel::_collect_file_io_operations(const Statements& statements) {
  for (const models::ASTNode* node : statements) {
    const models::ASTNode& stmt = *node;
    const auto add = [&](std::string operation, std::string direction,
                         std::vector<std::string> variables, std::optional<std::string> target,
                         Json details) {
      _operations.push_back({"FILE-IO", std::move(operation), std::move(direction),
                             std::move(variables), std::move(target), line_of(stmt),
                             std::move(details)});
    };
    const auto first_present = [](const std::optional<std::string>& a,
                                  const std::optional<std::string>& b) {
      if (present(a)) return std::vector<std::string>{*a};
      if (present(b)) return std::vector<std::string>{*b};
      return std::vector<std::string>{};
    };
    if (const auto* read = models::node_cast<models::IOReadStatement>(&stmt)) {
      add("READ", "INPUT", first_present(read->into_target, read->record_name), read->file_name,
          json_object("access_mode", optional_json(read->access_mode)));
    } else if (const auto* write = models::node_cast<models::IOWriteStatement>(&stmt)) {
      add("WRITE", "OUTPUT", first_present(write->from_clause, write->record_name),
          write->file_name, json_object("from_clause", optional_json(write->from_clause)));
    } else if (const auto* open = models::node_cast<models::IOOpenStatement>(&stmt)) {
      const std::string mode = present(open->open_mode) ? *open->open_mode : "UNKNOWN";
      const std::string direction = mode == "I-O"                          ? "BIDIRECTIONAL"
                                    : mode == "OUTPUT" || mode == "EXTEND" ? "OUTPUT"
                                                                           : "INPUT";
      for (const std::string& file : open->file_names) {
        add("OPEN " + mode, direction, {}, file, json_object("open_mode", mode));
      }
    } else if (const auto* close = models::node_cast<models::IOCloseStatement>(&stmt)) {
      for (const std::string& file : close->file_names) {
        add("CLOSE", "BIDIRECTIONAL", {}, file, Json::object());
      }
    } else if (const auto* rewrite = models::node_cast<models::IORewriteStatement>(&stmt)) {
      add("REWRITE", "OUTPUT", first_present(rewrite->record_name, std::nullopt),
          rewrite->file_name, Json::object());
    } else if (const auto* del = models::node_cast<models::IODeleteStatement>(&stmt)) {
      add("DELETE", "OUTPUT", {}, del->file_name, Json::object());
    } else if (const auto* start = models::node_cast<models::IOStartStatement>(&stmt)) {
      add("START", "INPUT", {}, start->file_name,
          json_object("key_condition", optional_json(start->key_condition)));
    } else if (const auto* unlock = models::node_cast<models::IOUnlockStatement>(&stmt)) {
      add("UNLOCK", "BIDIRECTIONAL", {}, unlock->file_name,
          json_object("record_scope", optional_json(unlock->record_scope)));
    }
  }
}

void Kastrel::_collect_console_io_operations(const Statements& statements) {
  for (const models::ASTNode* node : statements) {
    if (const auto* accept = models::node_cast<models::IOAcceptStatement>(node)) {
      _operations.push_back({"CONSOLE-IO", "ACCEPT", "INPUT",
                             present(accept->target) ? std::vector<std::string>{*accept->target}
                                                     : std::vector<std::string>{},
                             accept->from_source, line_of(*accept),
                             json_object("from_source", optional_json(accept->from_source))});
    } else if (const auto* display = models::node_cast<models::DisplayStatement>(node)) {
      _operations.push_back({"CONSOLE-IO", "DISPLAY", "OUTPUT", display->display_items,
                             display->output_device, line_of(*display),
                             json_object("output_device", optional_json(display->output_device))});
    }
  }
}

}  // namespace ostrevan::analysis::kastrel
