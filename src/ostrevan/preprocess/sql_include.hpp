#pragma once

// EXEC SQL INCLUDE member END-EXEC, resolved like COPY through the copybook search path.

#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/path_resolver.hpp"

namespace ostrevan::preprocess {

// The EXEC SQL INCLUDE blocks of a reference-format text (the indicator at code-point
// `options.indicator_position` of each line: 6 as written, 0 once normalized), each as a
// CopyStatement whose member follows the block, which stays in the text: the statement's range
// is empty and stands at the start of the line after END-EXEC. Comment lines, literals and
// floating comments are passed over.
std::vector<CopyStatement> find_sql_includes(std::string_view text, const std::string& source_file,
                                             const CopyLexerOptions& options = {});

// Adds to `statements`, kept in text order, the SQL INCLUDEs of `text` whose member the resolver
// finds. A member it does not find (SQLCA, SQLDA and the other areas the DB2 precompiler
// supplies) gets a warning in `warnings` (when not null) and its block stays unexpanded.
void add_sql_includes(std::vector<CopyStatement>& statements, std::string_view text,
                      const std::string& source_file, const CopyLexerOptions& options,
                      const PathResolver& path_resolver, std::vector<core::Diagnostic>* warnings);

namespace detail {

// find_sql_includes reading every line, not only those about the INCLUDE words (for tests).
std::vector<CopyStatement> find_sql_includes_in_every_line(std::string_view text,
                                                           const std::string& source_file,
                                                           const CopyLexerOptions& options = {});

}  // namespace detail

}  // namespace ostrevan::preprocess
