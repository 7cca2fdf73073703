/*
 * Turns the tokens of an ENVIRONMENT DIVISION into one EnvironmentDivision. After the header,
 * parse_division loops over the stream: a section word hands the cursor to that section's parser,
 * whose result is stored or merged into what was read earlier, a lone period is dropped, and other
 * text is skipped with a warning. The section parsers advance the same stream, so the loop resumes
 * wherever they stop. Reading ends in front of the token that closes the division, which is left
 * for the caller.
 */
#include "ostrevan/parsers/divisions/environment.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::divisions {

namespace {

using lexer::Token;
using lexer::TokenType;

// A missing token and a token without a value both give the empty string, which equals no keyword,
// so callers can compare without a null test.
std::string upper_value(const Token* token) {
  return token != nullptr && token->value ? core::text::upper(*token->value) : std::string();
}

bool is_period(const Token& token) {
  return token.type == TokenType::PERIOD || (token.value && *token.value == ".");
}

// The cursor holds what follows the division: another division header, END PROGRAM, an EOF
// token or nothing. The bare words DATA, PROCEDURE and IDENTIFICATION count too, as they end
// both sections.
bool at_division_end(core::ITokenStream& stream) {
  const Token* token = stream.peek(0);
  if (token == nullptr || token->type == TokenType::EOF_) return true;
  const std::string word = upper_value(token);
  if (word == "DATA" || word == "PROCEDURE" || word == "IDENTIFICATION") return true;
  for (std::string_view division : {"DATA", "PROCEDURE", "IDENTIFICATION", "ID"}) {
    // The 9 is the length of " DIVISION": "DATA DIVISION" has 4 + 9 = 13 characters. Testing the
    // size first rejects longer words that merely start alike.
    if (word.size() == division.size() + 9 && word.starts_with(division) &&
        std::string_view(word).substr(division.size()) == " DIVISION")
      return true;
  }
  // Headers split over two tokens need the second word, since ID or END alone does not close the
  // division.
  const std::string next = upper_value(stream.peek(1));
  return (word == "ID" && next == "DIVISION") || (word == "END" && next == "PROGRAM");
}

// These words must match the section branches in parse_division; a section missing here would be
// swallowed by the skipping loop.
bool at_section(core::ITokenStream& stream) {
  const std::string word = upper_value(stream.peek(0));
  return word == "CONFIGURATION" || word == "INPUT-OUTPUT";
}

// The earlier section keeps its own location. A later currency sign replaces the earlier one,
// DECIMAL-POINT IS COMMA holds once either section sets it, and the definition lists are appended
// in source order.
void merge_into(ConfigurationSection& earlier, ConfigurationSection&& later) {
  if (!later.special_names) return;
  if (!earlier.special_names) {
    earlier.special_names = std::move(later.special_names);
    return;
  }
  SpecialNames& names = *earlier.special_names;
  SpecialNames& more = *later.special_names;
  if (more.currency_sign) names.currency_sign = std::move(more.currency_sign);
  names.decimal_point_is_comma = names.decimal_point_is_comma || more.decimal_point_is_comma;
  for (auto& entry : more.class_definitions)
    names.class_definitions.push_back(std::move(entry));
  for (auto& entry : more.alphabet_definitions)
    names.alphabet_definitions.push_back(std::move(entry));
  for (auto& entry : more.mnemonic_definitions)
    names.mnemonic_definitions.push_back(std::move(entry));
}

void merge_into(InputOutputSection& earlier, InputOutputSection&& later) {
  for (auto& entry : later.select_statements)
    earlier.select_statements.push_back(std::move(entry));
  // The last FILE-CONTROL location wins, but only when the later section has one.
  if (later.file_control_location) earlier.file_control_location = later.file_control_location;
}

// The first section of a kind fills the slot, and later ones are merged into it. Both parameters
// deduce Section, so only a temporary or a moved section is accepted.
template <class Section>
void keep(std::optional<Section>& slot, Section&& section) {
  if (slot)
    merge_into(*slot, std::move(section));
  else
    slot = std::move(section);
}

}  // namespace

EnvironmentDivisionParser::EnvironmentDivisionParser(core::IParserHost* host)
    : host_(host), configuration_parser_(this), input_output_parser_(select_parser_) {}

EnvironmentDivision EnvironmentDivisionParser::parse_division(
    core::ITokenStream& token_stream) const {
  EnvironmentDivision division;
  const Token* header = token_stream.peek(0);
  if (header != nullptr) division.location = header->location;
  const std::string header_word = upper_value(header);
  // The header may arrive as one token or as two. With neither form at the cursor nothing but a
  // leading period is consumed here.
  if (header_word == "ENVIRONMENT DIVISION") {
    token_stream.consume();
  } else if (header_word == "ENVIRONMENT") {
    token_stream.consume();
    if (upper_value(token_stream.peek(0)) == "DIVISION") token_stream.consume();
  }
  if (const Token* period = token_stream.peek(0); period != nullptr && is_period(*period))
    token_stream.consume();

  while (!token_stream.is_empty() && !at_division_end(token_stream)) {
    const Token* token = token_stream.peek(0);
    const std::string word = upper_value(token);
    if (word == "CONFIGURATION") {
      keep(division.configuration, configuration_parser_.parse_configuration_section(token_stream));
    } else if (word == "INPUT-OUTPUT") {
      keep(division.input_output, input_output_parser_.parse_input_output_section(token_stream));
    } else if (is_period(*token)) {
      token_stream.consume();
    } else {
      // Words outside any section: one warning for the whole run, which is skipped up to the
      // next section or the end of the division.
      const int line = token->location ? token->location->line : 0;
      core::send_host_diagnostic(
          host_, core::Diagnostic::warning(
                     core::DiagnosticCode::environment_entry,
                     fmt::format("ENVIRONMENT DIVISION: skipped text outside any section, from "
                                 "'{}' at line {}",
                                 token->value.value_or(std::string()), line),
                     token->location));
      // The body runs once before the test because the current token is already known to be
      // neither a section word nor an end. Periods inside the run are skipped with it, so they do
      // not split it into several warnings.
      do {
        token_stream.consume();
      } while (!token_stream.is_empty() && !at_division_end(token_stream) &&
               !at_section(token_stream));
    }
  }
  return division;
}

}  // namespace ostrevan::parsers::divisions
