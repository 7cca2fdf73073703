// Lexes arbitrary bytes. The first byte picks the options: bit 0 free format, bit 1 debugging
// lines, the high nibble the tab width. Checks the invariants every caller relies on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "ostrevan/lexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::lexer::LexOptions options;
  options.free_format = (data[0] & 1) != 0;
  options.debugging_lines = (data[0] & 2) != 0;
  options.tab_width = 1 + (data[0] >> 4);
  const std::string_view source = ostrevan::fuzz_support::source_text(data, size);

  // An upper bound: CR LF counts twice.
  int lines = 1;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    const bool next_line = i + 1 < source.size() && c == '\xC2' && source[i + 1] == '\x85';
    if (c == '\n' || c == '\r' || next_line) ++lines;
  }

  const auto result = ostrevan::lexer::tokenize(source, options);
  int previous_line = 0;
  int previous_column = 0;
  for (const auto& token : result.tokens) {
    if (!token.location || !token.value) __builtin_trap();
    const int line = token.location->line;
    const int column = token.location->column;
    if (line < 1 || line > lines || column < 1) __builtin_trap();
    if (line < previous_line || (line == previous_line && column <= previous_column)) {
      __builtin_trap();
    }
    previous_line = line;
    previous_column = column;
    if (token.type == ostrevan::lexer::TokenType::EOF_) __builtin_trap();
  }
  for (const auto& diagnostic : result.diagnostics) {
    if (!diagnostic.location) __builtin_trap();
    const int line = diagnostic.location->line;
    if (line < 1 || line > lines || diagnostic.location->column < 1) __builtin_trap();
    if (diagnostic.message.empty()) __builtin_trap();
  }
  return 0;
}
