/*
 * Builds diagnostics and renders them as a text line or a JSON object. The code of a diagnostic
 * selects a row in a constant table, which supplies its name and the form of its text; text() uses
 * that form to decide how much of the file and location goes before the message. The JSON form
 * does not depend on it and carries the position as separate fields.
 */
#include "ostrevan/core/diagnostic.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace ostrevan::core {

namespace {

// Prefix that text() writes: located gives file:line:column, file_line gives file:line, file_named
// gives the file alone, and plain and file_plain give none. The last two differ only in
// locates_in_file_as_written().
enum class TextForm : std::uint8_t { located, plain, file_line, file_named, file_plain };

struct CodeInfo {
  std::string_view name;
  TextForm form;
};

using enum TextForm;

constexpr CodeInfo kCodes[] = {
#define OSTREVAN_DIAGNOSTIC_INFO(name, form) {#name, form},
    OSTREVAN_DIAGNOSTIC_CODES(OSTREVAN_DIAGNOSTIC_INFO)
#undef OSTREVAN_DIAGNOSTIC_INFO
};

// The code's numeric value is the index, so table rows must stay in the order of the enumerators,
// counted from 0.
const CodeInfo& info(DiagnosticCode code) {
  return kCodes[static_cast<std::size_t>(code)];
}

}  // namespace

std::string_view code_name(DiagnosticCode code) {
  return info(code).name;
}

std::string_view severity_name(Severity severity) {
  return severity == Severity::error ? "error" : "warning";
}

// Leaves the file unset; the same holds for error().
Diagnostic Diagnostic::warning(DiagnosticCode code, std::string message,
                               std::optional<SourceLocation> location,
                               std::vector<std::string> arguments) {
  return {code,     Severity::warning,  std::nullopt,
          location, std::move(message), std::move(arguments)};
}

Diagnostic Diagnostic::error(DiagnosticCode code, std::string message,
                             std::optional<SourceLocation> location) {
  return {code, Severity::error, std::nullopt, location, std::move(message), {}};
}

bool locates_in_file_as_written(DiagnosticCode code) {
  const TextForm form = info(code).form;
  return form == file_line || form == file_named || form == file_plain;
}

Diagnostic Diagnostic::in_file(DiagnosticCode code, std::string file, std::int64_t line,
                               std::string message, std::int64_t column) {
  // Clamps to 0 through the largest int, so an oversized number does not wrap to a negative one.
  const auto narrow = [](std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
  };
  Diagnostic out{code, Severity::warning, std::move(file), std::nullopt, std::move(message), {}};
  // Without a positive line there is no location, and the column is dropped too.
  if (line > 0) out.location = SourceLocation(narrow(line), narrow(column));
  return out;
}

std::string Diagnostic::text() const {
  const TextForm form = info(code).form;
  if (form == plain || form == file_plain) return message;
  // Without a file, file_line and file_named fall back to the bare message, while located keeps
  // its prefix with an empty name, such as ":3:7: message".
  if (form != located && !file) return message;
  std::string out = file.value_or("");
  if (location && form != file_named) {
    out += ':';
    out += std::to_string(location->line);
    if (form == located) {
      out += ':';
      out += std::to_string(location->column);
    }
  }
  out += ": ";
  out += message;
  return out;
}

// The ordered type keeps the keys in insertion order, and missing values are written as null so
// the set of keys stays fixed.
nlohmann::ordered_json Diagnostic::to_dict() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = code_name(code);
  out["severity"] = severity_name(severity);
  out["file"] = file ? nlohmann::ordered_json(*file) : nlohmann::ordered_json(nullptr);
  out["line"] = location ? nlohmann::ordered_json(location->line) : nlohmann::ordered_json(nullptr);
  // Column 0 means no column is known and becomes null, as a missing location does.
  out["column"] = location && location->column != 0 ? nlohmann::ordered_json(location->column)
                                                    : nlohmann::ordered_json(nullptr);
  out["message"] = message;
  return out;
}

}  // namespace ostrevan::core
