/*
 * Hands the three boundary tests straight to the statement helpers and adds no rule of its own, so
 * what counts as a verb or a header is decided there.
 */
#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"

#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::divisions {

namespace _utils = statements::_utils;

bool is_statement_keyword(std::string_view word) {
  return _utils::is_statement_keyword(word);
}

bool is_section_marker(const core::ITokenStream& token_stream) {
  return _utils::detail::section_header_at_cursor(token_stream);
}

bool is_paragraph_or_section_start(const core::ITokenStream& token_stream) {
  return _utils::looks_like_paragraph_boundary(token_stream);
}

}  // namespace ostrevan::parsers::divisions
