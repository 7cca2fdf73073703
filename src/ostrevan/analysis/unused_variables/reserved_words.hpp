#pragma once

// The words that can never name a data item or a procedure: every reserved word of Enterprise
// COBOL (those reserved for future use included), the figurative constants and the words of
// relation conditions, upper-cased. Context-sensitive words (NAME, CYCLE, ENCODING, ...) are not
// reserved and may be user names, so they are not in the table. The table is frozen: the
// type-2 paragraph fingerprints depend on it.

#include <span>
#include <string_view>

namespace ostrevan::analysis::unused_variables {

// The words in ascending byte order, each once.
std::span<const std::string_view> NON_IDENTIFIER_WORDS();

// True when `upper_word` (already upper-cased) is one of the words.
bool is_non_identifier_word(std::string_view upper_word);

}  // namespace ostrevan::analysis::unused_variables
