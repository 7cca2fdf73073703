#pragma once

// Fixed-format COBOL programs for the analyzer tests: each line of `body` is indented to area A
// (column 8); lines that begin with blanks keep them, so statements stand in area B.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/parser.hpp"

namespace ostrevan::analysis_tests {

inline std::string fixed_format(std::string_view body) {
  std::string out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    if (!line.empty()) out.append("       ").append(line);
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

inline std::string program_source(std::string_view data, std::string_view procedure) {
  return fixed_format("IDENTIFICATION DIVISION.\nPROGRAM-ID. TESTPGM.\nDATA DIVISION.\n" +
                      std::string(data) + "\nPROCEDURE DIVISION.\n" + std::string(procedure));
}

inline ParseResult parse_program(std::string_view data, std::string_view procedure) {
  return parse_cobol(program_source(data, procedure), "test.cbl");
}

// The verbs among `verbs` that the parse passed over for want of a parser (this build's
// registry lacks them); a test that needs them skips.
inline std::string missing_parsers(const ParseResult& result,
                                   const std::vector<std::string_view>& verbs) {
  std::string missing;
  for (const auto& [verb, count] : result.statements_skipped) {
    for (std::string_view wanted : verbs) {
      if (verb.rfind(wanted, 0) == 0) missing += verb + " ";
    }
  }
  return missing;
}

}  // namespace ostrevan::analysis_tests
