#pragma once

// A large text lexed in pieces on several threads, with exactly the result of one pass.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "ostrevan/lexer.hpp"

namespace ostrevan::lexer::detail {

// Texts below this size are lexed on the calling thread alone.
inline constexpr std::size_t kParallelMinimumBytes = std::size_t{2} << 20;

// Where tokenize cuts `source` for `workers` threads: line starts spread over the text, each
// after a line that ends a sentence where one is near.
std::vector<std::size_t> piece_starts(std::string_view source, const LexOptions& options,
                                      unsigned workers);

// Lexes `source` in pieces that begin at the byte offsets `starts` (an offset that does not
// follow a line feed is left out), on up to `workers` threads. A piece whose start state differs
// from the state its predecessor ended in is lexed again from that state, so the result is the
// one-pass result for any choice of starts. The tokens' copies go to `store` (made when null),
// which may hold the source.
LexResult tokenize_in_pieces(std::string_view source, const LexOptions& options,
                             std::vector<std::size_t> starts, unsigned workers,
                             std::shared_ptr<TokenTextStore> store = nullptr);

}  // namespace ostrevan::lexer::detail
