#include "ostrevan/core/diagnostic.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace ostrevan::core {

namespace {

struct CodeInfo {
  std::string_view name;
  bool located;
};

constexpr bool located = true;
constexpr bool plain = false;

constexpr CodeInfo kCodes[] = {
#define OSTREVAN_DIAGNOSTIC_INFO(name, form) {#name, form},
    OSTREVAN_DIAGNOSTIC_CODES(OSTREVAN_DIAGNOSTIC_INFO)
#undef OSTREVAN_DIAGNOSTIC_INFO
};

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

std::string Diagnostic::text() const {
  if (!info(code).located) return message;
  std::string out = file.value_or("");
  if (location) {
    out += ':';
    out += std::to_string(location->line);
    out += ':';
    out += std::to_string(location->column);
  }
  out += ": ";
  out += message;
  return out;
}

nlohmann::ordered_json Diagnostic::to_dict() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = code_name(code);
  out["severity"] = severity_name(severity);
  out["file"] = file ? nlohmann::ordered_json(*file) : nlohmann::ordered_json(nullptr);
  out["line"] = location ? nlohmann::ordered_json(location->line) : nlohmann::ordered_json(nullptr);
  out["column"] =
      location ? nlohmann::ordered_json(location->column) : nlohmann::ordered_json(nullptr);
  out["message"] = message;
  return out;
}

}  // namespace ostrevan::core
