/*
 * Reads the CONFIGURATION and INPUT-OUTPUT sections from a token stream and writes their records
 * as JSON. Each section parser consumes its header, then scans word by word until a stop word or
 * division header, which it leaves at the cursor. The configuration side collects the
 * SPECIAL-NAMES clauses and warns the host about DECIMAL-POINT IS COMMA. The input-output side
 * finds paragraphs whose header ends in CONTROL and hands their SELECT entries to the select
 * parser. Unknown words are passed over, and in JSON most absent values are left out rather than
 * written as null.
 */
#include "ostrevan/parsers/divisions/mirrowen.hpp"

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::divisions {

namespace {

using lexer::Token;
using nlohmann::ordered_json;
using StopSet = std::set<std::string, std::less<>>;

constexpr std::string_view kDecimalPointWarning =
    "DECIMAL-POINT IS COMMA is recorded in metadata but not honored by the lexer: numeric "
    "literals using a comma decimal point (e.g. VALUE 3,14) will misparse";

// Words that end the CONFIGURATION section and its SPECIAL-NAMES paragraph. The set is built on
// the first call and shared afterwards through the reference.
const StopSet& configuration_stop_sections() {
  static const StopSet words{"INPUT-OUTPUT", "DATA", "PROCEDURE", "IDENTIFICATION"};
  return words;
}

// Upper-case first words of the division headers that is_division_token recognises when the whole
// header is a single token.
const std::vector<std::string>& division_words() {
  static const std::vector<std::string> words{"DATA", "PROCEDURE", "IDENTIFICATION"};
  return words;
}

// These words also end a CLASS or ALPHABET body, so a clause added to
// _parse_special_names_paragraph belongs here too; otherwise its keyword would be stored as part
// of the preceding body.
bool is_special_names_clause_word(std::string_view word) {
  return word == "CURRENCY" || word == "DECIMAL-POINT" || word == "CLASS" || word == "ALPHABET";
}

bool is_input_output_section_stop(std::string_view word) {
  return word == "CONFIGURATION" || word == "DATA" || word == "PROCEDURE" ||
         word == "IDENTIFICATION";
}

// FILE-CONTROL is an extra stop because a second header must go back to the section loop, which
// opens a new paragraph for it.
bool is_file_control_paragraph_stop(std::string_view word) {
  return is_input_output_section_stop(word) || word == "FILE-CONTROL";
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An absent value reads as the empty text, which matches no keyword.
std::string value_of(const Token& token) {
  return token.value.value_or(std::string());
}
std::string upper_value(const Token& token) {
  return token.value ? core::text::upper(*token.value) : std::string();
}

bool peek_is(core::ITokenStream& stream, std::string_view upper_word) {
  const Token* token = stream.peek();
  return token != nullptr && upper_value(*token) == upper_word;
}

// Looks at the token's text only, not at its type.
bool peek_is_period(core::ITokenStream& stream) {
  const Token* token = stream.peek();
  return token != nullptr && token->value && *token->value == ".";
}

// Used for noise words that may be left out. At the end of the stream it does nothing.
void consume_if(core::ITokenStream& stream, std::string_view upper_word) {
  if (peek_is(stream, upper_word)) stream.consume();
}

void consume_if_period(core::ITokenStream& stream) {
  if (peek_is_period(stream)) stream.consume();
}

void skip_commas(core::ITokenStream& stream) {
  while (const Token* token = stream.peek()) {
    if (token->type != lexer::TokenType::COMMA) break;
    stream.consume();
  }
}

// A single token "DATA DIVISION", "PROCEDURE DIVISION" or "IDENTIFICATION DIVISION".
bool is_division_token(std::string_view upper, const std::vector<std::string>& divisions) {
  for (const std::string& word : divisions) {
    // For "PROCEDURE DIVISION" the size is 9 + 9 = 18: the word, then the 9 characters of "
    // DIVISION". A bare "PROCEDURE" fails here and is caught by the stop words instead.
    if (upper.size() == word.size() + 9 && upper.substr(0, word.size()) == word &&
        upper.substr(word.size()) == " DIVISION")
      return true;
  }
  return false;
}

// The end test of a section or paragraph loop: nothing left, a stop word, or a division token.
bool at_end(core::ITokenStream& stream, const StopSet& stop_words,
            const std::vector<std::string>& divisions) {
  const Token* token = stream.peek();
  if (token == nullptr) return true;
  const std::string upper = upper_value(*token);
  return stop_words.contains(upper) || is_division_token(upper, divisions);
}

std::string strip_quotes(std::string_view text) {
  return std::string(core::text::strip(text, "'\""));
}

// The host is asked for at the moment of the warning and not stored. An absent owner gives a null
// host, and an absent token gives a warning without a location.
void warn_host(const IHostOwner* owner, std::string_view message, const lexer::Token* at) {
  core::IParserHost* host = owner != nullptr ? owner->host() : nullptr;
  core::send_host_diagnostic(
      host,
      core::Diagnostic::warning(core::DiagnosticCode::decimal_point_comma, std::string(message),
                                at != nullptr ? at->location : std::nullopt));
}

// Works for any record with a to_dict method. An empty list gives [] because the value starts as
// an array.
template <class Entry>
ordered_json list_json(const std::vector<Entry>& entries) {
  ordered_json list = ordered_json::array();
  for (const Entry& entry : entries)
    list.push_back(entry.to_dict());
  return list;
}

// CLASS and ALPHABET: name [IS] body, the body ending before ".", a clause word or a section
// stop word.
template <class Entry, std::vector<std::string> Entry::*Body>
Entry parse_named_body(core::ITokenStream& stream, const StopSet& stop_sections) {
  Entry entry;
  stream.consume();  // CLASS / ALPHABET
  if (const Token* name = stream.peek()) {
    entry.name = value_of(*name);
    stream.consume();
  }
  consume_if(stream, "IS");
  while (!stream.is_empty()) {
    const Token* token = stream.peek();
    // The period is left at the cursor; the paragraph loop drops it as an unrecognised word.
    if (token == nullptr || (token->value && *token->value == ".")) break;
    const std::string upper = upper_value(*token);
    if (is_special_names_clause_word(upper) || stop_sections.contains(upper)) break;
    (entry.*Body).push_back(value_of(*token));
    stream.consume();
  }
  return entry;
}

}  // namespace

ordered_json ClassDefinition::to_dict() const {
  return ordered_json{{"name", name}, {"ranges", ranges}};
}

ordered_json AlphabetDefinition::to_dict() const {
  return ordered_json{{"name", name}, {"values", values}};
}

// The keys come out in insertion order, so the two tests of off_status_first put the status
// phrases back in the sequence in which they were written. At most one of them adds off_status.
ordered_json MnemonicDefinition::to_dict() const {
  ordered_json dict{{"environment_name", environment_name}, {"mnemonic_name", mnemonic_name}};
  if (off_status_first && off_status) dict["off_status"] = *off_status;
  if (on_status) dict["on_status"] = *on_status;
  if (!off_status_first && off_status) dict["off_status"] = *off_status;
  return dict;
}

// Decides whether the section records a SPECIAL-NAMES paragraph at all, so a new member must be
// tested here or a paragraph holding only that member would be dropped.
bool SpecialNames::empty() const {
  return !currency_sign && !decimal_point_is_comma && class_definitions.empty() &&
         alphabet_definitions.empty() && mnemonic_definitions.empty();
}

ordered_json SpecialNames::to_dict() const {
  // Starts as an object so that a record with nothing set gives {} and not null. Members appear
  // only when they hold something.
  ordered_json dict = ordered_json::object();
  if (currency_sign) dict["currency_sign"] = *currency_sign;
  if (decimal_point_is_comma) dict["decimal_point_is_comma"] = true;
  if (!class_definitions.empty()) dict["class_definitions"] = list_json(class_definitions);
  if (!alphabet_definitions.empty()) dict["alphabet_definitions"] = list_json(alphabet_definitions);
  if (!mnemonic_definitions.empty()) dict["mnemonic_definitions"] = list_json(mnemonic_definitions);
  return dict;
}

ordered_json ConfigurationSection::to_dict() const {
  ordered_json dict{{"type", type}};
  if (location) dict["location"] = location->to_dict();
  if (special_names) dict["special_names"] = special_names->to_dict();
  return dict;
}

ordered_json FileControlParagraph::to_dict() const {
  ordered_json dict{{"selects", list_json(selects)}};
  if (location) dict["location"] = location->to_dict();
  return dict;
}

ordered_json InputOutputSection::to_dict() const {
  ordered_json dict{{"type", type}, {"select_statements", list_json(select_statements)}};
  if (location) dict["location"] = location->to_dict();
  if (file_control_location) dict["file_control_location"] = file_control_location->to_dict();
  return dict;
}

// Expects CONFIGURATION at the cursor, since the first token is consumed without a test. SECTION
// and the period are optional. Paragraphs ahead of SPECIAL-NAMES are skipped one word at a time
// and leave no trace in the result.
ConfigurationSection ConfigurationSectionParser::parse_configuration_section(
    core::ITokenStream& token_stream) const {
  ConfigurationSection section;
  // The location is copied before the header token is consumed.
  if (const Token* first = token_stream.peek()) section.location = first->location;
  token_stream.consume();  // CONFIGURATION
  consume_if(token_stream, "SECTION");
  consume_if_period(token_stream);

  const StopSet& stop_sections = configuration_stop_sections();
  const std::vector<std::string>& divisions = division_words();
  while (!token_stream.is_empty() && !at_end(token_stream, stop_sections, divisions)) {
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    if (upper_value(*token) == "SPECIAL-NAMES") {
      token_stream.consume();
      consume_if_period(token_stream);
      SpecialNames names = _parse_special_names_paragraph(token_stream, stop_sections, divisions);
      // A paragraph that recorded nothing leaves special_names absent, the same as one that was
      // not written.
      if (!names.empty()) section.special_names = std::move(names);
      // The paragraph runs to the end of the section.
      break;
    }
    token_stream.consume();
  }
  return section;
}

// Collects clauses until the section's own stop conditions are met. A period does not end the
// paragraph: it is passed over, so clauses spread over several sentences land in one record. A
// repeated CURRENCY clause replaces the earlier sign, while the definitions pile up in source
// order.
SpecialNames ConfigurationSectionParser::_parse_special_names_paragraph(
    core::ITokenStream& token_stream, const StopSet& stop_sections,
    const std::vector<std::string>& stop_divs) const {
  SpecialNames names;
  while (!token_stream.is_empty() && !at_end(token_stream, stop_sections, stop_divs)) {
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const std::string keyword = upper_value(*token);

    if (keyword == "CURRENCY") {
      token_stream.consume();
      consume_if(token_stream, "SIGN");
      consume_if(token_stream, "IS");
      const Token* sign = token_stream.peek();
      // Without a usable text the field is left unset and the token stays for the next round of
      // the loop.
      if (sign != nullptr && sign->value && !sign->value->empty()) {
        names.currency_sign = strip_quotes(*sign->value);
        token_stream.consume();
      }
    } else if (keyword == "DECIMAL-POINT") {
      // The token is kept so that the warning can point at DECIMAL-POINT itself. It is read after
      // further tokens were consumed, so the stream must keep consumed tokens alive.
      const Token* decimal_point = token_stream.consume();
      consume_if(token_stream, "IS");
      // Only the full phrase sets the flag and warns; DECIMAL-POINT without COMMA is consumed with
      // no effect.
      if (peek_is(token_stream, "COMMA")) {
        token_stream.consume();
        names.decimal_point_is_comma = true;
        warn_host(_parser, kDecimalPointWarning, decimal_point);
      }
    } else if (keyword == "CLASS") {
      names.class_definitions.push_back(
          parse_named_body<ClassDefinition, &ClassDefinition::ranges>(token_stream, stop_sections));
    } else if (keyword == "ALPHABET") {
      names.alphabet_definitions.push_back(
          parse_named_body<AlphabetDefinition, &AlphabetDefinition::values>(token_stream,
                                                                            stop_sections));
    } else {
      // A mnemonic clause has no keyword of its own and is known by IS as its second word: C01 IS
      // TOP-OF-FORM gives environment_name C01 and mnemonic_name TOP-OF-FORM. The keyword branches
      // come first because DECIMAL-POINT IS would pass this test too.
      const Token* next = token_stream.peek(1);
      const bool is_period = token->value && *token->value == ".";
      if (is_period || next == nullptr || upper_value(*next) != "IS") {
        // Unrecognised words (SYMBOLIC CHARACTERS and the like) are passed over one by one.
        token_stream.consume();
        continue;
      }
      MnemonicDefinition mnemonic;
      mnemonic.environment_name = value_of(*token);
      token_stream.consume();
      token_stream.consume();  // IS
      if (const Token* name = token_stream.peek()) {
        mnemonic.mnemonic_name = value_of(*name);
        token_stream.consume();
      }
      // Reads status phrases in either sequence until a word other than ON or OFF. STATUS and IS
      // are optional, so ON STATUS IS SW-ON and ON SW-ON both store SW-ON.
      while (!token_stream.is_empty()) {
        // A comma between two status phrases is a separator, not the end of the clause.
        skip_commas(token_stream);
        const Token* phrase = token_stream.peek();
        if (phrase == nullptr) break;
        const std::string state = upper_value(*phrase);
        if (state != "ON" && state != "OFF") break;
        token_stream.consume();
        consume_if(token_stream, "STATUS");
        consume_if(token_stream, "IS");
        const Token* condition = token_stream.peek();
        if (condition == nullptr) continue;
        std::optional<std::string>& slot = state == "ON" ? mnemonic.on_status : mnemonic.off_status;
        // Has to run before the slot is filled, as it asks whether this is the first phrase. OFF
        // then ON sets the flag, ON then OFF does not. A repeated phrase replaces its text without
        // changing the recorded sequence.
        if (state == "OFF" && !mnemonic.on_status && !mnemonic.off_status)
          mnemonic.off_status_first = true;
        slot = value_of(*condition);
        token_stream.consume();
      }
      names.mnemonic_definitions.push_back(std::move(mnemonic));
    }
  }
  return names;
}

// Expects INPUT-OUTPUT at the cursor and consumes it untested. Entries from several paragraphs are
// joined into one list in source order.
InputOutputSection InputOutputSectionParser::parse_input_output_section(
    core::ITokenStream& token_stream) const {
  InputOutputSection section;
  if (const Token* first = token_stream.peek()) section.location = first->location;
  token_stream.consume();  // INPUT-OUTPUT
  consume_if(token_stream, "SECTION");
  consume_if_period(token_stream);

  while (!token_stream.is_empty()) {
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const std::string word = upper_value(*token);
    if (is_input_output_section_stop(word) || is_division_token(word, division_words())) break;
    // Matches by ending, so I-O-CONTROL enters the same paragraph parser as FILE-CONTROL. That
    // parser consumes the header, which is why the loop can continue without consuming anything
    // itself.
    if (ends_with(word, "CONTROL")) {
      FileControlParagraph paragraph = _parse_file_control_paragraph(token_stream);
      for (SelectEntry& entry : paragraph.selects)
        section.select_statements.push_back(std::move(entry));
      // Each paragraph overwrites this, so the section keeps the location of the last header
      // handled here.
      section.file_control_location = paragraph.location;
      continue;
    }
    token_stream.consume();
  }
  return section;
}

// Gathers the SELECT entries of one paragraph. The header is consumed only if it ends in CONTROL,
// so the method also works when the cursor already stands behind it. Words between entries are
// skipped.
FileControlParagraph InputOutputSectionParser::_parse_file_control_paragraph(
    core::ITokenStream& token_stream) const {
  FileControlParagraph paragraph;
  if (const Token* first = token_stream.peek()) {
    paragraph.location = first->location;
    if (ends_with(upper_value(*first), "CONTROL")) token_stream.consume();
  }
  consume_if_period(token_stream);

  while (!token_stream.is_empty()) {
    const Token* token = token_stream.peek();
    if (token == nullptr) break;
    const std::string word = upper_value(*token);
    if (is_file_control_paragraph_stop(word) || is_division_token(word, division_words())) break;
    if (word == "SELECT" || word.starts_with("ECT")) {
      const std::size_t before = token_stream.position();
      std::optional<SelectEntry> entry = _select_parser->parse_select_statement(token_stream);
      // The select parser gives nothing when no file name follows SELECT, and its method is
      // virtual, so a blank entry from another implementation is dropped here as well.
      if (entry && !entry->empty()) paragraph.selects.push_back(std::move(*entry));
      // A SELECT parser that consumed nothing must not stall the loop.
      if (token_stream.position() == before && !token_stream.is_empty()) token_stream.consume();
      continue;
    }
    token_stream.consume();
  }
  return paragraph;
}

}  // namespace ostrevan::parsers::divisions
