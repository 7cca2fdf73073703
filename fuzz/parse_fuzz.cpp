// Parses arbitrary bytes as a whole source text with parse_cobol (bit 0 of the first byte picks
// free format, bit 1 fail-fast mode). The result always holds a program, the first of its
// program list, and every nested program is a child of the program it names as its container.
// The same text parsed again with the PROCEDURE DIVISION split into chunks of one token on two
// threads (chunks at any token when bit 2 is set) gives the same result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/parser.hpp"

namespace {

// The diagnostics, counters and every paragraph's statements with all their members; or the
// text of the ParseError raised.
std::string outcome(std::string_view source, const ostrevan::ParseOptions& options) {
  nlohmann::ordered_json out;
  try {
    const ostrevan::ParseResult result = ostrevan::parse_cobol(source, "fuzz.cbl", options);
    for (const auto* list : {&result.warnings, &result.errors}) {
      for (const auto& diagnostic : *list)
        out.push_back(diagnostic.text());
    }
    out.push_back(result.statements_dispatched);
    out.push_back(result.statements_skipped);
    for (const auto& program : result.programs) {
      if (program->procedure_division)
        out.push_back(ostrevan::fuzz_support::describe_division(*program->procedure_division));
    }
  } catch (const ostrevan::core::exceptions::ParseError& error) {
    return error.what();
  }
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::ParseOptions options;
  options.free_format = (data[0] & 1) != 0;
  if ((data[0] & 2) != 0) options.error_mode = ostrevan::core::ErrorMode::fail_fast;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  ostrevan::ParseResult result;
  try {
    result = ostrevan::parse_cobol(source, "fuzz.cbl", options);
  } catch (const ostrevan::core::exceptions::ParseError&) {
    if (options.error_mode != ostrevan::core::ErrorMode::fail_fast) __builtin_trap();
    return 0;
  }
  if (!result.program || result.programs.empty() || result.programs.front() != result.program)
    __builtin_trap();
  for (std::size_t i = 0; i < result.programs.size(); ++i) {
    const auto& program = result.programs[i];
    if (!program->metadata.contains("nested_in")) continue;
    bool contained = false;
    for (std::size_t j = 0; j < i && !contained; ++j) {
      const auto& children = result.programs[j]->children;
      contained = std::find(children.begin(), children.end(), program) != children.end();
    }
    if (!contained) __builtin_trap();
  }
  for (const auto& program : result.programs)
    (void)program->get_all_statements();

  ostrevan::ParseOptions one_thread = options;
  one_thread.threads = 1;
  ostrevan::ParseOptions chunked = options;
  chunked.threads = 2;
  chunked.parallel_chunk_tokens = 1;
  chunked.parallel_split_anywhere = (data[0] & 4) != 0;
  if (outcome(source, one_thread) != outcome(source, chunked)) __builtin_trap();
  return 0;
}
