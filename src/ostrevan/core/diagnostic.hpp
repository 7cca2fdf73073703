#pragma once

// One shape for every warning and error the toolkit reports: lexer, parsers, parse result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ostrevan/core/source_location.hpp"

namespace ostrevan::core {

// Every diagnostic code, with its name in reports. Codes marked `located` are reported as text
// with the place in front ("file:line:column: message"); the others' messages are complete texts.
#define OSTREVAN_DIAGNOSTIC_CODES(X)                                                     \
  /* lexer */                                                                            \
  X(continuation_without_line, located)                                                  \
  X(invalid_indicator, located)                                                          \
  X(period_without_space, located)                                                       \
  X(unexpected_character, located)                                                       \
  X(unterminated_literal, located)                                                       \
  X(bad_literal_continuation, located)                                                   \
  X(unterminated_pseudo_text, located)                                                   \
  X(exec_without_end_exec, located)                                                      \
  X(listing_control, located)                                                            \
  /* program parser */                                                                   \
  X(no_program_text, located)                                                            \
  X(program_structure, plain)                                                            \
  X(copy_not_expanded, plain)                                                            \
  X(division_failed, plain)                                                              \
  /* division parsers */                                                                 \
  X(environment_entry, plain)                                                            \
  X(decimal_point_comma, plain)                                                          \
  X(data_entry, plain)                                                                   \
  X(invalid_picture, plain)                                                              \
  /* statements; unsupported_statement's argument is the verb counted as skipped */      \
  X(unsupported_statement, plain)                                                        \
  X(unexpected_word, plain)                                                              \
  X(missing_period, plain)                                                               \
  X(statement_error, plain)                                                              \
  /* a text handed to add_warning, and texts from preprocessing at the parse boundary */ \
  X(parser_warning, plain)                                                               \
  X(preprocess_warning, plain)

enum class DiagnosticCode : std::uint8_t {
#define OSTREVAN_DIAGNOSTIC_ENUM(name, form) name,
  OSTREVAN_DIAGNOSTIC_CODES(OSTREVAN_DIAGNOSTIC_ENUM)
#undef OSTREVAN_DIAGNOSTIC_ENUM
};

enum class Severity : std::uint8_t { warning, error };

// "unsupported_statement", ...
std::string_view code_name(DiagnosticCode code);
// "warning" or "error".
std::string_view severity_name(Severity severity);

struct Diagnostic {
  DiagnosticCode code = DiagnosticCode::parser_warning;
  Severity severity = Severity::warning;
  std::optional<std::string> file;
  std::optional<SourceLocation> location;
  std::string message;
  // The values the message was built from, where a reader needs them (the skipped verb).
  std::vector<std::string> arguments;

  static Diagnostic warning(DiagnosticCode code, std::string message,
                            std::optional<SourceLocation> location = std::nullopt,
                            std::vector<std::string> arguments = {});
  static Diagnostic error(DiagnosticCode code, std::string message,
                          std::optional<SourceLocation> location = std::nullopt);

  // The diagnostic as one line of text: the message, with "file:line:column: " (or "file: "
  // without a location) in front for the located codes.
  std::string text() const;
  // {"code", "severity", "file", "line", "column", "message"}; absent parts are null.
  nlohmann::ordered_json to_dict() const;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace ostrevan::core
