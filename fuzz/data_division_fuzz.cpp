// Lexes arbitrary bytes and parses them as a DATA DIVISION (the first byte picks fixed or free
// format). The parser must end at the end of the tokens or before a division boundary, with a
// division node whose every item is reachable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/parsers/divisions/data.hpp"

namespace {

bool is_boundary_word(const ostrevan::lexer::Token& token) {
  if (!token.value) return false;
  std::string_view word = *token.value;
  for (const std::string_view stop :
       {"IDENTIFICATION", "ID", "ENVIRONMENT", "DATA", "PROCEDURE", "END", "PROGRAM-ID"}) {
    if (word.size() != stop.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      char c = word[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == stop[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::core::TokenStream stream = ostrevan::fuzz_support::lex_source(data, size);
  const std::size_t count = stream.tokens().size();
  const auto result = ostrevan::parsers::divisions::DataDivisionParser().parse_division(stream);
  if (!result.division) __builtin_trap();
  if (stream.position() > count) __builtin_trap();
  if (!stream.is_empty() && !is_boundary_word(*stream.peek())) __builtin_trap();
  for (const auto& node : result.division->find_all_by_type("CobolDataItem")) {
    if (!node) __builtin_trap();
  }
  return 0;
}
