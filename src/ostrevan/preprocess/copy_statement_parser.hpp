#pragma once

// COPY statement recognition. The reference-format normalizers and REPLACING it relies on
// live in reference_format.hpp and replacing.hpp, included here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/reference_format.hpp"
#include "ostrevan/preprocess/replacing.hpp"

namespace ostrevan::preprocess {

struct CopyStatementLocation {
  std::string file{};
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// One COPY statement as found in a text.
struct CopyStatement {
  // The text-name, without the quotes when it was written as a literal.
  std::string member_name{};
  std::optional<std::string> library_qualifier{};
  std::vector<ReplacingClause> replacing_clauses{};
  bool suppress = false;
  // Byte offsets into the text: the statement is [start_index, end_index), its period
  // included. When COPY is the first word of its line, the range starts at the line's start.
  std::size_t start_index = 0;
  std::size_t end_index = 0;
  std::string original_text{};
  // Where the word COPY stands (file, line, reference-format column).
  std::optional<CopyStatementLocation> source_location{};
};

// One REPLACE statement as found in a text: REPLACE [ALSO] clauses. or REPLACE [LAST] OFF.
struct ReplaceStatement {
  std::vector<ReplacingClause> clauses{};
  bool also = false;
  bool off = false;
  bool last = false;
  // Byte offsets as in CopyStatement, the period included.
  std::size_t start_index = 0;
  std::size_t end_index = 0;
  std::optional<CopyStatementLocation> source_location{};
};

struct CopyLexerOptions {
  int indicator_position = 0;
  // The line number to report for each line of the text; absent: lines are counted from 1.
  const std::vector<std::int64_t>* line_numbers = nullptr;
};

// Finds the COPY statements of a reference-format text:
//   COPY name [{OF|IN} library] [SUPPRESS]
//        [REPLACING {[LEADING|TRAILING] operand BY operand}...] .
// where a name is a word or a literal and an operand is ==pseudo-text==, a literal or an
// identifier (with qualifiers and subscripts). Keywords match in any case. COPY counts only
// as a word of its own outside literals, comment lines and floating comments. A statement that
// cannot be read gets a warning and no record. The lexer keeps a view of `text`.
class CopyStatementLexer {
 public:
  CopyStatementLexer(std::string_view text, std::string source_file, CopyLexerOptions options = {});

  std::vector<CopyStatement> tokenize_copy_statements();

  // The REPLACE statements, read with the same rules; their operands are pseudo-text, literals
  // or identifiers as in COPY REPLACING. A statement that cannot be read gets a warning.
  std::vector<ReplaceStatement> tokenize_replace_statements();

  std::vector<core::Diagnostic> warnings{};

 private:
  std::string_view text_;
  std::string source_file_{};
  CopyLexerOptions options_;
};

}  // namespace ostrevan::preprocess
