#pragma once

// Listing-control statements of the PROCEDURE DIVISION, taken out of a token list.

#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::lexer {

// Removes from the PROCEDURE DIVISIONs of `tokens` what only controls the compiler listing or
// was left for a preprocessor: EJECT, SKIP1, SKIP2, SKIP3 and TITLE literal standing first on
// their line (with the period that may follow), and a COPY statement left unexpanded, up to
// its period. Returns one note per statement removed, in order.
std::vector<core::Diagnostic> drop_listing_control(TokenList& tokens);

}  // namespace ostrevan::lexer
