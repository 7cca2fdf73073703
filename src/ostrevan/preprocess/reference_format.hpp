#pragma once

// Reference-format normalizers of copybook expansion: comment-line removal, sequence-area
// stripping and continuation lines.
//
// Lines end where the lexer ends them: LF, CR LF, a lone CR and U+0085 (how the EBCDIC new-line
// byte decodes). Columns are code points; column 7 is the indicator. The
// functions that take `indicator_position` work on text whose indicator is at that code-point
// index of each line: 6 for text as written, 0 once the sequence area is stripped. Program text
// then runs from the indicator + 1 to the indicator + 65 (columns 8 to 72).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Number of lines, counted as the lexer counts them.
std::size_t count_lines(std::string_view text);

}  // namespace detail

}  // namespace ostrevan::preprocess
