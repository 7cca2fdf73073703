#include "ostrevan/parser.hpp"

#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/statements_io.hpp"
#include "ostrevan/parsers/program.hpp"

namespace ostrevan {

nlohmann::ordered_json SourceError::to_dict() const {
  return {{"file", file}, {"line", line}, {"column", column}, {"message", message}};
}

ParseResult parse_cobol(std::string_view source, std::string filename,
                        const ParseOptions& options) {
  OSTREVAN_PROFILE_FUNCTION();
  ParseResult result;
  result.filename = std::move(filename);

  lexer::LexOptions lex_options;
  lex_options.free_format = options.free_format;
  lex_options.debugging_lines = options.debugging_lines;
  lex_options.tab_width = options.tab_width;
  lexer::LexResult lexed = lexer::tokenize(source, lex_options);
  for (const lexer::LexDiagnostic& diagnostic : lexed.diagnostics) {
    result.warnings.push_back(fmt::format("{}:{}:{}: {}", result.filename, diagnostic.line,
                                          diagnostic.column, diagnostic.message));
  }

  parsers::ProgramParser parser(options.error_mode);
  result.programs = parser.parse_programs(
      lexed.tokens, options.free_format ? core::SourceFormat::free : core::SourceFormat::fixed);

  if (result.warnings.empty()) {
    result.warnings = std::move(parser.warnings());
  } else {
    result.warnings.reserve(result.warnings.size() + parser.warnings().size());
    for (std::string& warning : parser.warnings())
      result.warnings.push_back(std::move(warning));
  }
  for (const parsers::ProgramParser::Error& error : parser.errors()) {
    const models::SourceLocation where = error.location.value_or(models::SourceLocation());
    result.errors.push_back({result.filename, where.line, where.column, error.message});
  }
  result.statements_dispatched = parser.statements_dispatched();
  result.statements_skipped = parser.statements_skipped();

  if (result.programs.empty()) {
    result.warnings.push_back(fmt::format("{}: no COBOL program text found", result.filename));
    result.programs.push_back(std::make_shared<models::CobolProgram>());
  }
  for (const models::ProgramPtr& program : result.programs)
    models::resolve_file_records(*program);
  result.program = result.programs.front();
  return result;
}

}  // namespace ostrevan
