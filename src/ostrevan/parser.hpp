#pragma once

// The parse entry: COBOL source text in, parsed programs with their warnings and errors out.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer_format.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan {

struct ParseOptions {
  // Free-format source; fixed (reference) format otherwise.
  bool free_format = false;
  // The format of each line from each change's line on (see LexOptions::format_changes); empty:
  // the text's >>SOURCE directives are followed.
  std::vector<lexer::FormatChange> format_changes{};
  // Lines with D in the indicator column are code (WITH DEBUGGING MODE).
  bool debugging_lines = false;
  int tab_width = 8;
  // collect_all records every error and goes on. fail_fast raises, out of parse_cobol, the first
  // of these: a statement error reported through the parse context (ParseError with its message
  // and location: MOVE without TO or without a target, ALLOCATE or FREE without an operand, clause
  // bodies nested too deeply), an unexpected failure inside a statement parser (ParseError
  // "Unexpected error while parsing statement ..."), or the failure of a division parser (raised
  // as it was). Never raised, in either mode, and kept in ParseResult::errors: the CALL
  // statement's own errors ("CALL statement requires a program name (literal or variable)",
  // "Expected program name (literal or identifier), found ...", "CALL handlers nested more
  // than ..."), which CALL absorbs, and any statement error inside a CALL's ON EXCEPTION,
  // NOT ON EXCEPTION or ON OVERFLOW body, which the handler loop absorbs. Warnings never raise.
  core::ErrorMode error_mode = core::ErrorMode::collect_all;
  // Threads that lex a large text and parse a large PROCEDURE DIVISION's paragraphs: 0 the
  // machine's, 1 the calling thread alone. The result is the same for every count.
  unsigned threads = 0;
  // Test seams: above 0, every division is split into chunks of about this many tokens; with
  // `parallel_split_anywhere` chunks start at any token.
  std::size_t parallel_chunk_tokens = 0;
  bool parallel_split_anywhere = false;
};

struct ParseResult {
  std::string filename;
  // The first outermost program; never null (an empty program for a text without any).
  models::ProgramPtr program;
  // Every program in the order in which each begins, nested programs included; `program` first.
  std::vector<models::ProgramPtr> programs;
  // Lexer diagnostics first, then the parser's warnings in the order they arose; each names
  // `filename` as its file, and text() gives it as one line ("file:line:column: message" for the
  // lexer's). One list for the life of the result: callers append to it.
  std::vector<core::Diagnostic> warnings;
  // Statement and division errors, in the order they arose.
  std::vector<core::Diagnostic> errors;
  // Statements that the PROCEDURE DIVISION parser handed to a statement parser (statements
  // nested in them not counted).
  std::size_t statements_dispatched = 0;
  // Statements passed over because no statement parser accepts their verb, by verb.
  std::map<std::string, std::size_t> statements_skipped;

  // Appends each diagnostic (warnings from outside the parse, such as those of copybook
  // expansion) unless a warning with the same text() is already in the list, appended ones
  // included.
  void merge_warnings(const std::vector<core::Diagnostic>& diagnostics);
};

// Parses `source` (UTF-8 text). `filename` names the text in messages. Bad source does not
// raise: problems become warnings and errors of the result (fail-fast mode raises ParseError for
// the first statement error).
ParseResult parse_cobol(std::string_view source, std::string filename,
                        const ParseOptions& options = {});

}  // namespace ostrevan
