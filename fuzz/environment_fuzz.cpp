// Reads arbitrary bytes as an ENVIRONMENT DIVISION. The first byte's bit 0 picks free format.
// Every parse ends, stops at what ends the division, and yields dictionaries that serialise.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/environment.hpp"

namespace {

class QuietHost : public ostrevan::core::IParserHost {
 public:
  void add_warning(const std::string& text) override {
    if (text.empty()) __builtin_trap();
  }
  void add_error(const std::string&, std::optional<ostrevan::models::SourceLocation>) override {
    __builtin_trap();
  }
};

bool ends_division(const ostrevan::core::ITokenStream& stream) {
  const ostrevan::lexer::Token* token = stream.peek();
  if (token == nullptr) return true;
  const std::string word = ostrevan::core::text::ascii_upper(token->value.value_or(""));
  return word == "DATA" || word == "PROCEDURE" || word == "IDENTIFICATION" || word == "ID" ||
         word == "END" || word.ends_with(" DIVISION");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::core::TokenStream stream = ostrevan::fuzz_support::lex_source(data, size);
  QuietHost host;
  const ostrevan::parsers::divisions::EnvironmentDivisionParser parser(&host);
  while (!stream.is_empty()) {
    const auto division = parser.parse_division(stream);
    if (!ends_division(stream)) __builtin_trap();
    if (division.configuration) ostrevan::core::json::dumps(division.configuration->to_dict());
    if (division.input_output) ostrevan::core::json::dumps(division.input_output->to_dict());
    // Step over what ended the division and read on.
    stream.consume();
  }
  return 0;
}
