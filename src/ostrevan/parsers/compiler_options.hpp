#pragma once

// CBL and PROCESS compiler-options lines: the lexer gives the word and a COMMENT_ENTRY holding
// the options as written; the options go to the metadata of the program that follows, as
// "compiler_options", one text per option.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers {

// True when tokens[index] is the CBL or PROCESS word of an options line.
bool starts_compiler_options(const std::vector<lexer::Token>& tokens, std::size_t index);

// The options of one line, split at commas and blanks outside parentheses and literals:
// "APOST,NODYNAM" gives "APOST" and "NODYNAM"; "ARITH(EXTEND) SQL('A, B')" gives
// "ARITH(EXTEND)" and "SQL('A, B')".
std::vector<std::string> split_compiler_options(std::string_view text);

// Options read but not yet given to a program.
class PendingCompilerOptions {
 public:
  // Consumes the options line at the cursor: its CBL or PROCESS word and its COMMENT_ENTRY.
  void read(core::ITokenStream& token_stream);
  bool empty() const { return !first_line_; }
  // The options as a JSON array of texts; nothing is pending afterwards.
  nlohmann::ordered_json take();
  // take() for options that no program follows: the warning that names them, at their place.
  core::Diagnostic take_unused();

 private:
  std::vector<std::string> options_;
  std::optional<int> first_line_;
  std::optional<core::SourceLocation> first_location_;
};

}  // namespace ostrevan::parsers
