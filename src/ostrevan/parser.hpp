#pragma once

// The parse entry: COBOL source text in, parsed programs with their warnings and errors out.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan {

struct ParseOptions {
  // Free-format source; fixed (reference) format otherwise.
  bool free_format = false;
  // Lines with D in the indicator column are code (WITH DEBUGGING MODE).
  bool debugging_lines = false;
  int tab_width = 8;
  // fail_fast raises the first statement error as ParseError; collect_all records it and goes on.
  core::ErrorMode error_mode = core::ErrorMode::collect_all;
};

// A statement error with the place it was found.
struct SourceError {
  std::string file;
  // 0 when the place is unknown.
  int line = 0;
  int column = 0;
  std::string message;

  // {"file", "line", "column", "message"}.
  nlohmann::ordered_json to_dict() const;
};

struct ParseResult {
  std::string filename;
  // The first outermost program; never null (an empty program for a text without any).
  models::ProgramPtr program;
  // Every program in the order in which each begins, nested programs included; `program` first.
  std::vector<models::ProgramPtr> programs;
  // Lexer notes ("file:line:column: message") first, then the parser's warnings in the order
  // they arose. One list for the life of the result: callers append to it.
  std::vector<std::string> warnings;
  std::vector<SourceError> errors;
  // Statements that the PROCEDURE DIVISION parser handed to a statement parser (statements
  // nested in them not counted).
  std::size_t statements_dispatched = 0;
  // Statements passed over because no statement parser accepts their verb, by verb.
  std::map<std::string, std::size_t> statements_skipped;
};

// Parses `source` (UTF-8 text). `filename` names the text in messages. Bad source does not
// raise: problems become warnings and errors of the result (fail-fast mode raises ParseError for
// the first statement error).
ParseResult parse_cobol(std::string_view source, std::string filename,
                        const ParseOptions& options = {});

}  // namespace ostrevan
