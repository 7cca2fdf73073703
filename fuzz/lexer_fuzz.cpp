// Lexes arbitrary bytes. The first byte picks the options: bit 0 free format, bit 1 debugging
// lines, the high nibble the tab width. Checks the invariants every caller relies on, and that
// the text lexed in pieces (every line one, and the lines after the bytes 'A' to 'F' and '.')
// gives the same result as one pass.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_parallel.hpp"

namespace {

bool same_result(const ostrevan::lexer::LexResult& a, const ostrevan::lexer::LexResult& b) {
  if (a.tokens.size() != b.tokens.size()) return false;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    const auto& x = a.tokens[i];
    const auto& y = b.tokens[i];
    if (x.type != y.type || x.keyword != y.keyword || x.location != y.location ||
        !(x.value == y.value) || !(x.raw_value == y.raw_value))
      return false;
  }
  return a.diagnostics == b.diagnostics && a.decimal_point_is_comma == b.decimal_point_is_comma &&
         a.free_format_lines == b.free_format_lines;
}

void check_pieces(std::string_view source, const ostrevan::lexer::LexOptions& options,
                  const ostrevan::lexer::LexResult& one_pass) {
  std::vector<std::size_t> every_line;
  std::vector<std::size_t> some_lines;
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] != '\n') continue;
    every_line.push_back(i + 1);
    const char before = i > 0 ? source[i - 1] : ' ';
    if ((before >= 'A' && before <= 'F') || before == '.') some_lines.push_back(i + 1);
  }
  for (const auto& starts : {every_line, some_lines}) {
    if (!same_result(one_pass,
                     ostrevan::lexer::detail::tokenize_in_pieces(source, options, starts, 2)))
      __builtin_trap();
  }
}

}  // namespace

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
  check_pieces(source, options, result);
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
