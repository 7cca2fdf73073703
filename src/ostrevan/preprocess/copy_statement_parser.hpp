#pragma once

// Reference-format text services of copybook expansion: comment-line removal, sequence-area
// stripping, continuation lines, COPY statement recognition and REPLACING.
//
// Lines are split on the boundaries of core::text::splitlines (U+0085 included, which is how
// the EBCDIC new-line byte decodes). Columns are code points; column 7 is the indicator. The
// functions that take `indicator_position` work on text whose indicator is at that code-point
// index of each line: 6 for text as written, 0 once the sequence area is stripped. Program text
// then runs from the indicator + 1 to the indicator + 65 (columns 8 to 72).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/text_lines.hpp"

namespace ostrevan::preprocess {

// Removes every line whose indicator (column 7) is '*' or '/', with its line end. Other lines
// are kept byte for byte.
std::string remove_comment_lines(std::string_view text);

// Removes columns 1-6 and 73 onwards of every line, so that the indicator is the first
// character. Tabs are expanded to stops every 8 columns first. Line ends become "\n"; a final
// line end is kept.
std::string strip_sequence_area(std::string_view text);

// Continuation lines stay lines. A line whose literal is continued on the next program line
// (indicator '-') is padded with blanks to column 72, so that the blanks the literal holds up
// to the margin are written out. Text without continuation lines is returned unchanged.
std::string normalize_continuation_lines(std::string_view text, int indicator_position = 0);

// Applies COPY ... REPLACING clauses to library text. Text words are compared, not
// characters: separators (blanks, separator commas and semicolons) and line breaks between
// words are ignored, words compare without regard to the case of ASCII letters, literals
// compare exactly and only as whole words. '(', ')' and ':' are words of their own, so
// ==(TAG)== and ==:TAG:== replace parts of longer words. At each word the clauses are tried
// in order; the first that matches replaces the matched text, and scanning resumes after it
// (a replacement is never rescanned). LEADING and TRAILING replace the start or end of one
// word. Comment lines and floating "*>" comments are never matched.
//
// A line that a replacement pushes past column 72 is broken before the word that crosses the
// margin (the rest continues in Area B); a literal or word too long to move is split onto a
// '-' continuation line. A literal continued on the next line keeps its column. A match that
// spans lines leaves the text after it in its own columns on its last line.
std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position = 0);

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

  std::vector<std::string> warnings{};

 private:
  std::string_view text_;
  std::string source_file_{};
  CopyLexerOptions options_;
};

namespace detail {

// remove_comment_lines that also gives the 1-based number of each line kept.
std::string remove_comment_lines(std::string_view text, std::vector<std::int64_t>* kept_lines);

// strip_sequence_area(remove_comment_lines(text)) in one pass, with the line numbers kept.
std::string strip_comments_and_sequence_area(std::string_view text,
                                             std::vector<std::int64_t>* kept_lines);

// normalize_continuation_lines that hands `text` back untouched when it has nothing to pad.
std::string normalize_continuation_lines(std::string&& text, int indicator_position);

// The lines that normalize_continuation_lines pads.
std::vector<lines::Line> lines_to_pad(std::string_view text, int indicator_position);

// apply_replacing_clauses that also gives, for each line of the result, the index of the line
// of `text` it comes from.
std::string apply_replacing_clauses(std::string_view text,
                                    const std::vector<ReplacingClause>& clauses,
                                    int indicator_position, std::vector<std::size_t>* line_sources);

// Breaks the lines at the given indices (0-based, ascending) that run past column 72, as
// apply_replacing_clauses does; `line_sources` as there.
std::string reflow_lines(std::string_view text, const std::vector<std::size_t>& line_indices,
                         int indicator_position, std::vector<std::size_t>* line_sources);

// Number of lines, counted as core::text::splitlines counts them.
std::size_t count_lines(std::string_view text);

}  // namespace detail

}  // namespace ostrevan::preprocess
