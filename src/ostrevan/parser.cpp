/*
 * Runs one parse from text to result: the lexer tokenizes the source, listing-control tokens are
 * dropped, ProgramParser builds the programs from what remains, and file records are then resolved
 * on the finished trees. Diagnostics of each stage move into one ParseResult, the lexer's ahead of
 * the parser's, and get their file name at the very end. A text without programs still leaves one
 * empty program in the result.
 */
#include "ostrevan/parser.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_listing.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/models/statements_io.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/parsers/program.hpp"

namespace ostrevan {

// Duplicates are judged by text() alone, whatever their code. With warnings A and B in the list
// and diagnostics B, C, C given, the list becomes A, B, C.
void ParseResult::merge_warnings(const std::vector<core::Diagnostic>& diagnostics) {
  if (diagnostics.empty()) return;
  std::unordered_set<std::string> present;
  for (const core::Diagnostic& warning : warnings)
    present.insert(warning.text());
  for (const core::Diagnostic& diagnostic : diagnostics) {
    // insert() reports true only for a text not yet in the set, so one call both tests the text
    // and records it for the diagnostics after it.
    if (present.insert(diagnostic.text()).second) warnings.push_back(diagnostic);
  }
}

ParseResult parse_cobol(std::string_view source, std::string filename,
                        const ParseOptions& options) {
  OSTREVAN_PROFILE_FUNCTION();
  // The nodes of this parse sit together in their own arena.
  const models::NodeArenaScope node_arena;
  ParseResult result;
  result.filename = std::move(filename);

  lexer::LexOptions lex_options;
  lex_options.free_format = options.free_format;
  lex_options.format_changes = options.format_changes;
  lex_options.debugging_lines = options.debugging_lines;
  lex_options.tab_width = options.tab_width;
  lex_options.threads = options.threads;
  lexer::LexResult lexed = lexer::tokenize(source, lex_options);
  // Has to run before the parser takes the tokens; its notes follow those that tokenize gave.
  for (core::Diagnostic& note : lexer::drop_listing_control(lexed.tokens))
    lexed.diagnostics.push_back(std::move(note));
  result.warnings = std::move(lexed.diagnostics);

  parsers::ProgramParser parser(options.error_mode);
  parser.set_parallel(
      {options.threads, options.parallel_chunk_tokens, options.parallel_split_anywhere});
  result.programs =
      // Headers of a text with free-format lines are found by their place on the line alone.
      parser.parse_programs(lexed.tokens.vector(), options.free_format || lexed.free_format_lines
                                                       ? core::SourceFormat::free
                                                       : core::SourceFormat::fixed);

  result.warnings.reserve(result.warnings.size() + parser.warnings().size());
  // A decimal_point_comma warning is dropped only when its own location is in the lexer's list; at
  // any other location, or without one, it is kept.
  for (core::Diagnostic& warning : parser.warnings()) {
    // The lexer read the literals after this clause with the comma as their decimal point.
    if (warning.code == core::DiagnosticCode::decimal_point_comma && warning.location &&
        std::find(lexed.decimal_point_is_comma.begin(), lexed.decimal_point_is_comma.end(),
                  *warning.location) != lexed.decimal_point_is_comma.end()) {
      continue;
    }
    result.warnings.push_back(std::move(warning));
  }
  result.errors = std::move(parser.errors());
  result.statements_dispatched = parser.statements_dispatched();
  result.statements_skipped = parser.statements_skipped();

  // The empty program is added before the steps below, so that front() has an element and the new
  // warning gets its file name with the rest.
  if (result.programs.empty()) {
    result.warnings.push_back(core::Diagnostic::warning(core::DiagnosticCode::no_program_text,
                                                        "no COBOL program text found"));
    result.programs.push_back(std::make_shared<models::CobolProgram>());
  }
  for (const models::ProgramPtr& program : result.programs)
    models::resolve_file_records(*program);
  // Stamped once nothing more is added here. Diagnostics appended later through merge_warnings
  // keep the file they came with.
  for (core::Diagnostic& warning : result.warnings)
    warning.file = result.filename;
  for (core::Diagnostic& error : result.errors)
    error.file = result.filename;
  result.program = result.programs.front();
  return result;
}

}  // namespace ostrevan
