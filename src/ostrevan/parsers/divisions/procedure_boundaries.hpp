#pragma once

// Boundary tests of the PROCEDURE DIVISION loops. None consumes a token.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::parsers::divisions {

// True when the upper-cased `word` is a verb that begins a statement; false for "".
bool is_statement_keyword(std::string_view word);

// True when a section header (a procedure name followed by SECTION) begins at the cursor.
bool is_section_marker(const core::ITokenStream& token_stream);

// True when a section header, or a paragraph header (a procedure name followed by a period,
// first on its line, in Area A in fixed format, and no known data name), begins at the cursor.
bool is_paragraph_or_section_start(const core::ITokenStream& token_stream);

}  // namespace ostrevan::parsers::divisions
