#pragma once

#include <string>
#include <string_view>
#include <vector>

// CSV in the default dialect of Python's csv module: comma-separated, cells optionally in
// double quotes with "" standing for one quote inside them.
namespace ostrevan::analysis::csv {

using Row = std::vector<std::string>;

// The records of UTF-8 text read as a file opened in text mode would be read: CR LF and lone
// CR become LF first, so a line break inside a quoted cell reads as LF. An empty line yields
// an empty row; a quote opens a quoted cell only at the start of a cell, and text after a
// closing quote is appended to the cell; an unterminated quoted cell runs to the end of the
// text. Never fails.
std::vector<Row> read_rows(std::string_view text);

// One record as Python's csv.writer writes it: cells joined by ",", a cell quoted when it
// holds a comma, a quote, CR or LF (or when the only cell is empty), quotes doubled inside,
// ended by CR LF.
std::string format_row(const Row& cells);

}  // namespace ostrevan::analysis::csv
