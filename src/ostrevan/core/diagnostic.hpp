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

// Every diagnostic code, with its name in reports, and the form of its text:
//   located    "file:line:column: message", the place in the text that was parsed;
//   plain      the message is the whole text;
//   file_line  "file:line: message" ("file: message" without a line), the line of the file as
//              written, before any expansion;
//   file_named "file: message", any line being a line of that file as written;
//   file_plain the message is the whole text, any file and line being as written.
#define OSTREVAN_DIAGNOSTIC_CODES(X)                                                  \
  /* lexer */                                                                         \
  X(continuation_without_line, located)                                               \
  X(invalid_indicator, located)                                                       \
  X(period_without_space, located)                                                    \
  X(unexpected_character, located)                                                    \
  X(unterminated_literal, located)                                                    \
  X(bad_literal_continuation, located)                                                \
  X(unterminated_pseudo_text, located)                                                \
  X(exec_without_end_exec, located)                                                   \
  X(listing_control, located)                                                         \
  /* program parser */                                                                \
  X(no_program_text, located)                                                         \
  X(program_structure, plain)                                                         \
  X(copy_not_expanded, plain)                                                         \
  X(division_failed, plain)                                                           \
  /* division parsers */                                                              \
  X(environment_entry, plain)                                                         \
  X(decimal_point_comma, plain)                                                       \
  X(data_entry, plain)                                                                \
  X(invalid_picture, plain)                                                           \
  /* statements; unsupported_statement's argument is the verb counted as skipped */   \
  X(unsupported_statement, plain)                                                     \
  X(unexpected_word, plain)                                                           \
  X(missing_period, plain)                                                            \
  X(statement_error, plain)                                                           \
  /* a text handed to add_warning */                                                  \
  X(parser_warning, plain)                                                            \
  /* preprocessing: copybook expansion, REPLACE, conditional compilation, decoding */ \
  X(copybook_not_found, file_line)                                                    \
  X(copy_statement_unreadable, file_line)                                             \
  X(replace_statement_unreadable, file_line)                                          \
  X(sql_include_not_found, file_line)                                                 \
  X(conditional_directive, file_line)                                                 \
  X(copybook_content, file_named)                                                     \
  X(copybook_level, file_named)                                                       \
  X(lossy_decode, file_plain)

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
// The code's line and column are of its file as written (the preprocessing codes), not of the
// text that was parsed.
bool locates_in_file_as_written(DiagnosticCode code);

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
  // A warning about line `line` (none when below 1) and column `column` (0: unknown) of `file`.
  static Diagnostic in_file(DiagnosticCode code, std::string file, std::int64_t line,
                            std::string message, std::int64_t column = 0);

  // The diagnostic as one line of text, in its code's form.
  std::string text() const;
  // {"code", "severity", "file", "line", "column", "message"}; absent parts (and a column of 0)
  // are null.
  nlohmann::ordered_json to_dict() const;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace ostrevan::core
