/*
 * Drives the parsers of the CONFIGURATION and INPUT-OUTPUT sections on small token lists and
 * checks the parsed structure, its JSON and the token the stream stops at. Except for one test
 * that runs the lexer, the lists are built straight from words, so a case can hold tokens with odd
 * text, without a value or without a location. A HostOwner hands the configuration parser its
 * host, and warnings are read back from the WarningHost behind it. The input-output tests replace
 * the SELECT parser with a scripted one that logs its calls, which separates the section's loops
 * from the parsing of clauses.
 */
#include "ostrevan/parsers/divisions/mirrowen.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/lexer.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::divisions {
namespace {

using lexer::Token;
using lexer::TokenType;
using nlohmann::ordered_json;
using test_support::cursor_value;
using test_support::lex_tokens;
using test_support::WarningHost;

// One token per word, the word as its value; "." is a PERIOD. Token i stands at line 1,
// column i + 1, so a location names the token it came from.
lexer::TokenList words(const std::vector<std::string>& texts) {
  lexer::TokenList tokens;
  for (const std::string& text : texts) {
    Token token;
    // Words such as SECTION or '$' become plain IDENTIFIER tokens too, so the parsers have to
    // recognize them here by their text and not by a keyword or literal type. Quotes stay in the
    // value.
    token.type = text == "." ? TokenType::PERIOD : TokenType::IDENTIFIER;
    token.value = tokens.text_store().keep(text);
    // size() is read before the push, so the first word gets column 1; in INPUT-OUTPUT SECTION .
    // FILE-CONTROL the last one gets column 4.
    token.location = models::SourceLocation(1, static_cast<int>(tokens.size()) + 1);
    tokens.push_back(token);
  }
  return tokens;
}

// Gives a parser its host through the owner interface alone. The host is not owned and must
// outlive this object; null is allowed and stands for an owner that has no host.
class HostOwner : public IHostOwner {
 public:
  explicit HostOwner(core::IParserHost* host) : host_(host) {}
  core::IParserHost* host() const override { return host_; }

 private:
  core::IParserHost* host_;
};

constexpr const char* kDecimalPointWarning =
    "DECIMAL-POINT IS COMMA is recorded in metadata but not honored by the lexer: numeric "
    "literals using a comma decimal point (e.g. VALUE 3,14) will misparse";

TEST(ConfigurationSectionParser, ReadsAWholeSectionAndStopsAtInputOutput) {
  core::TokenStream stream(lex_tokens(R"(CONFIGURATION SECTION.
SOURCE-COMPUTER. IBM-3090 WITH DEBUGGING MODE.
OBJECT-COMPUTER. IBM-3090 MEMORY SIZE 8000 WORDS PROGRAM COLLATING SEQUENCE IS EBC.
SPECIAL-NAMES.
    C01 IS TOP-OF-PAGE
    UPSI-0 IS RUN-SWITCH ON STATUS IS RERUN-ON, OFF STATUS IS RERUN-OFF
    CLASS HEX-DIGIT IS '0' THRU '9' 'A' THRU 'F'
    ALPHABET EBC IS EBCDIC
    CURRENCY SIGN IS 'E'
    DECIMAL-POINT IS COMMA.
INPUT-OUTPUT SECTION.
)",
                                      core::SourceFormat::free));
  WarningHost host;
  HostOwner owner(&host);
  const ConfigurationSection section =
      ConfigurationSectionParser(&owner).parse_configuration_section(stream);

  // The computer paragraphs leave no trace, so SEQUENCE IS EBC doesn't become a mnemonic. CLASS
  // ranges stay a flat list with THRU as an element of its own: '0' THRU '9' gives "0", "THRU",
  // "9", the quotes already gone from the lexed literals. The keys do not follow the source, where
  // the mnemonics come first and the currency sign near the end.
  EXPECT_EQ(core::json::dumps(section.to_dict()), core::json::dumps(ordered_json::parse(R"({
    "type": "configuration",
    "location": {"line": 1, "column": 1},
    "special_names": {
      "currency_sign": "E",
      "decimal_point_is_comma": true,
      "class_definitions": [{"name": "HEX-DIGIT", "ranges": ["0", "THRU", "9", "A", "THRU", "F"]}],
      "alphabet_definitions": [{"name": "EBC", "values": ["EBCDIC"]}],
      "mnemonic_definitions": [
        {"environment_name": "C01", "mnemonic_name": "TOP-OF-PAGE"},
        {"environment_name": "UPSI-0", "mnemonic_name": "RUN-SWITCH",
         "on_status": "RERUN-ON", "off_status": "RERUN-OFF"}]}})")));
  EXPECT_EQ(host.warnings, std::vector<std::string>{kDecimalPointWarning});
  // INPUT-OUTPUT ends the section but is left unread, for the caller to start the next section
  // with.
  EXPECT_EQ(cursor_value(stream), "INPUT-OUTPUT");
}

struct ConfigurationCase {
  const char* label;
  std::vector<std::string> words;
  const char* special_names;  // JSON of the "special_names" value, or nullptr when absent
  std::size_t warnings;
  const char* left_at_cursor;
};

TEST(ConfigurationSectionParser, SpecialNamesClauses) {
  // A word followed by IS makes a mnemonic, so BELL IS 48 counts while UPSI-2 ON does not. A CLASS
  // body runs to a period, to a clause word such as ALPHABET or to a word such as IDENTIFICATION;
  // an unclosed one swallows C01 IS TOP. After CURRENCY SIGN IS the next token is taken even if it
  // is a period, and quotes are stripped from it. Repeated currency and OFF phrases keep the last
  // value, though OFF keeps its first place in the key order. Input that ends early gives empty
  // names.
  const std::vector<ConfigurationCase> cases = {
      {"empty section",
       {"CONFIGURATION", "SECTION", ".", "INPUT-OUTPUT"},
       nullptr,
       0,
       "INPUT-OUTPUT"},
      {"header with only its period",
       {"CONFIGURATION", "SECTION", ".", "SPECIAL-NAMES", ".", "DATA", "DIVISION"},
       nullptr,
       0,
       "DATA"},
      {"computer paragraphs leave no trace",
       {"CONFIGURATION", "SECTION", ".", "SOURCE-COMPUTER", ".", "X", "IS", "Y", ".",
        "OBJECT-COMPUTER", ".", "Z", ".", "PROCEDURE"},
       nullptr,
       0,
       "PROCEDURE"},
      {"single division token ends the section",
       {"CONFIGURATION", "SECTION", ".", "SPECIAL-NAMES", ".", "C01", "IS", "TOP", ".",
        "data division"},
       R"({"mnemonic_definitions": [{"environment_name": "C01", "mnemonic_name": "TOP"}]})",
       0,
       "data division"},
      {"division token inside a CLASS body is a value",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CLASS", "K", "'A'", "DATA DIVISION",
        "IDENTIFICATION"},
       R"({"class_definitions": [{"name": "K", "ranges": ["'A'", "DATA DIVISION"]}]})",
       0,
       "IDENTIFICATION"},
      {"currency literal without SIGN or IS",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CURRENCY", "'$'", ".", "DATA"},
       R"({"currency_sign": "$"})",
       0,
       "DATA"},
      {"currency of quotes only is the empty text",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CURRENCY", "SIGN", "''\"", ".", "DATA"},
       R"({"currency_sign": ""})",
       0,
       "DATA"},
      {"currency sign is the period",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CURRENCY", "SIGN", "IS", ".", "C01", "IS", "T"},
       R"({"currency_sign": ".", "mnemonic_definitions": [{"environment_name": "C01", "mnemonic_name": "T"}]})",
       0,
       "<end>"},
      {"last currency clause wins",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CURRENCY", "A", "CURRENCY", "IS", "B", "DATA"},
       R"({"currency_sign": "B"})",
       0,
       "DATA"},
      {"decimal point twice: one key, two warnings",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "DECIMAL-POINT", "IS", "COMMA", "decimal-point",
        "comma", ".", "DATA"},
       R"({"decimal_point_is_comma": true})",
       2,
       "DATA"},
      {"decimal point without COMMA",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "DECIMAL-POINT", "IS", "PERIOD", ".", "DATA"},
       nullptr,
       0,
       "DATA"},
      {"CLASS without IS; an unclosed body swallows a mnemonic but stops at ALPHABET",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CLASS", "vowel", "'A'", "'E'", "'I'", "'O'", "'U'",
        "C01", "IS", "TOP", "ALPHABET", "AL", "IS", "NATIVE", ".", "DATA"},
       R"({"class_definitions": [{"name": "vowel", "ranges": ["'A'", "'E'", "'I'", "'O'", "'U'", "C01", "IS", "TOP"]}],
           "alphabet_definitions": [{"name": "AL", "values": ["NATIVE"]}]})",
       0,
       "DATA"},
      {"CLASS at the end of the stream",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "CLASS"},
       R"({"class_definitions": [{"name": "", "ranges": []}]})",
       0,
       "<end>"},
      {"ON without STATUS or IS; OFF first keeps its place; a repeated phrase overwrites",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "UPSI-1", "IS", "SW1", "OFF", "S-OFF", "ON", "S-ON",
        "OFF", "STATUS", "S-OFF2", ".", "DATA"},
       R"({"mnemonic_definitions": [{"environment_name": "UPSI-1", "mnemonic_name": "SW1", "off_status": "S-OFF2", "on_status": "S-ON"}]})",
       0,
       "DATA"},
      {"a word followed by ON is not a mnemonic",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "UPSI-2", "ON", "STATUS", "X", ".", "DATA"},
       nullptr,
       0,
       "DATA"},
      {"mnemonic at the end of the stream",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "SYSOUT", "IS"},
       R"({"mnemonic_definitions": [{"environment_name": "SYSOUT", "mnemonic_name": ""}]})",
       0,
       "<end>"},
      {"SYMBOLIC CHARACTERS becomes a mnemonic, as the words read",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "SYMBOLIC", "CHARACTERS", "BELL", "IS", "48", ".",
        "DATA"},
       R"({"mnemonic_definitions": [{"environment_name": "BELL", "mnemonic_name": "48"}]})",
       0,
       "DATA"},
      {"a REPOSITORY paragraph after SPECIAL-NAMES is read by the same rules",
       {"CONFIGURATION", "SPECIAL-NAMES", ".", "REPOSITORY", ".", "FUNCTION", "ALL", "INTRINSIC",
        "CLS", "IS", "K", ".", "DATA"},
       R"({"mnemonic_definitions": [{"environment_name": "CLS", "mnemonic_name": "K"}]})",
       0,
       "DATA"},
      {"ENVIRONMENT and REPOSITORY do not end the section",
       {"CONFIGURATION", "SECTION", ".", "REPOSITORY", ".", "ENVIRONMENT", "SPECIAL-NAMES", ".",
        "CURRENCY", "X", "IDENTIFICATION"},
       R"({"currency_sign": "X"})",
       0,
       "IDENTIFICATION"},
  };
  for (const ConfigurationCase& c : cases) {
    SCOPED_TRACE(c.label);
    core::TokenStream stream(words(c.words));
    WarningHost host;
    HostOwner owner(&host);
    const ConfigurationSection section =
        ConfigurationSectionParser(&owner).parse_configuration_section(stream);
    ordered_json expected{{"type", "configuration"}, {"location", {{"line", 1}, {"column", 1}}}};
    if (c.special_names != nullptr)
      expected["special_names"] = ordered_json::parse(c.special_names);
    EXPECT_EQ(core::json::dumps(section.to_dict()), core::json::dumps(expected));
    EXPECT_EQ(host.warnings.size(), c.warnings);
    // The count above and this text check together pin the warnings: the case that writes the
    // clause twice must give the same message twice.
    for (const std::string& warning : host.warnings)
      EXPECT_EQ(warning, kDecimalPointWarning);
    EXPECT_EQ(cursor_value(stream), c.left_at_cursor);
  }
}

TEST(ConfigurationSectionParser, MissingLocationHostOrValueChangesNothingElse) {
  // Positions 3, 6 and 8, written as "?", lose their values below. What remains is a word without
  // text, DECIMAL-POINT COMMA, and then IS between two more words without text.
  lexer::TokenList tokens =
      words({"CONFIGURATION", "SPECIAL-NAMES", ".", "?", "DECIMAL-POINT", "COMMA", "?", "IS", "?"});
  tokens[0].location.reset();
  tokens[3].value.reset();
  tokens[6].value.reset();
  tokens[8].value.reset();

  // DECIMAL-POINT COMMA calls for a warning, so both ways of lacking a host are reached: a null
  // owner, and an owner whose host is null.
  for (const bool with_owner : {false, true}) {
    SCOPED_TRACE(with_owner ? "owner without host" : "no owner");
    core::TokenStream stream(tokens);
    HostOwner owner(nullptr);
    // The first token has no location, so the "location" key is left out. The two valueless tokens
    // around IS give a mnemonic with both names empty, while token 3 gives nothing, as no IS
    // follows it.
    const ConfigurationSection section = ConfigurationSectionParser(with_owner ? &owner : nullptr)
                                             .parse_configuration_section(stream);
    // An absent value reads as the empty text: it matches no keyword and is stored as "".
    EXPECT_EQ(core::json::dumps(section.to_dict()), core::json::dumps(ordered_json::parse(R"({
      "type": "configuration",
      "special_names": {"decimal_point_is_comma": true,
                        "mnemonic_definitions": [{"environment_name": "", "mnemonic_name": ""}]}})")));
    EXPECT_TRUE(stream.is_empty());
  }
}

// Records every call; an entry per SELECT word, or what `reply` says.
class ScriptedSelectParser : public SelectClauseParser {
 public:
  // kEntry, kEmptyEntry and kNothing consume the same tokens and differ only in what they return;
  // kConsumeNothing returns an entry with the cursor unmoved.
  enum class Reply { kEntry, kEmptyEntry, kNothing, kConsumeNothing };
  explicit ScriptedSelectParser(Reply reply = Reply::kEntry) : reply_(reply) {}

  // Takes the word at the cursor, then the one after it as the file name, and leaves later words,
  // the period included, to the section's loop. The stream must not be at its end when this is
  // called.
  std::optional<SelectEntry> parse_select_statement(core::ITokenStream& stream) const override {
    const Token* start = stream.peek(0);
    calls.push_back(start->value.value_or(""));
    SelectEntry entry;
    // Has to come before the first consume, as this reply must leave the cursor where it was. The
    // call is already recorded at this point.
    if (reply_ == Reply::kConsumeNothing) {
      entry.file_name = "STUCK";
      return entry;
    }
    stream.consume();
    // Null when the start word was the last token; the name is then empty and nothing more is
    // consumed.
    const Token* name = stream.peek(0);
    entry.file_name = name != nullptr ? name->value.value_or("") : "";
    // `start` was peeked before the consume, so this is the position of the SELECT word, not of
    // the name.
    entry.location = start->location;
    if (name != nullptr) stream.consume();
    switch (reply_) {
      case Reply::kEmptyEntry:
        return SelectEntry{};
      case Reply::kNothing:
        return std::nullopt;
      default:
        return entry;
    }
  }

  // mutable because the overridden method is const and the tests hold the parser as a const
  // object.
  mutable std::vector<std::string> calls;

 private:
  Reply reply_;
};

std::vector<std::string> file_names(const std::vector<SelectEntry>& entries) {
  std::vector<std::string> names;
  for (const SelectEntry& entry : entries)
    names.push_back(entry.file_name);
  return names;
}

struct InputOutputCase {
  const char* label;
  std::vector<std::string> words;
  std::vector<std::string> files;
  // Column of the FILE-CONTROL word, which is its place in `words` counted from 1; the last one if
  // there are several, nullopt if there is none.
  std::optional<int> file_control_column;
  const char* left_at_cursor;
};

TEST(InputOutputSectionParser, ControlParagraphs) {
  // A control paragraph must come first: SELECT A with no FILE-CONTROL or I-O-CONTROL before it
  // yields nothing. After one, entries are found even past I-O-CONTROL text, so A and C are both
  // kept, and words such as RESERVE or a repeated INPUT-OUTPUT are passed over. A second
  // FILE-CONTROL adds B to A but moves the recorded location from column 4 to 9. The single token
  // "Procedure Division" ends the section as the separate words do, so the SELECT B behind it is
  // not read.
  const std::vector<InputOutputCase> cases = {
      {"two entries then DATA DIVISION",
       {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", ".", "SELECT", "B", ".",
        "DATA", "DIVISION"},
       {"A", "B"},
       4,
       "DATA"},
      {"no control paragraph",
       {"INPUT-OUTPUT", "SECTION", ".", "SELECT", "A", ".", "PROCEDURE"},
       {},
       std::nullopt,
       "PROCEDURE"},
      {"a CONFIGURATION SECTION after it ends the section",
       {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", "CONFIGURATION",
        "SECTION"},
       {"A"},
       4,
       "CONFIGURATION"},
      {"a single division token ends both loops",
       {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", ".",
        "Procedure Division", "SELECT", "B"},
       {"A"},
       4,
       "Procedure Division"},
      {"I-O-CONTROL after FILE-CONTROL is passed over by the same paragraph",
       {"INPUT-OUTPUT", "SECTION", ".",    "FILE-CONTROL", ".",   "SELECT", "A", ".",
        "I-O-CONTROL",  ".",       "SAME", "AREA",         "FOR", "A",      "B", ".",
        "SELECT",       "C",       ".",    "DATA"},
       {"A", "C"},
       4,
       "DATA"},
      {"I-O-CONTROL before FILE-CONTROL",
       {"INPUT-OUTPUT", "SECTION", ".", "I-O-CONTROL", ".", "RERUN", "ON", "X", "SELECT", "A", ".",
        "FILE-CONTROL", ".", "SELECT", "B", ".", "DATA"},
       {"A", "B"},
       12,
       "DATA"},
      {"a second FILE-CONTROL joins its entries",
       {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", ".", "FILE-CONTROL",
        ".", "SELECT", "B", "."},
       {"A", "B"},
       9,
       "<end>"},
      {"a word beginning with ECT starts an entry",
       {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "ECTOPLASM", "A", "."},
       {"A"},
       4,
       "<end>"},
      {"words before the first control paragraph and outside entries are passed over",
       {"INPUT-OUTPUT", ".", "ENVIRONMENT", "FILE-CONTROL", "RESERVE", "SELECT", "A",
        "INPUT-OUTPUT", "SELECT", "B"},
       {"A", "B"},
       4,
       "<end>"},
  };
  for (const InputOutputCase& c : cases) {
    SCOPED_TRACE(c.label);
    core::TokenStream stream(words(c.words));
    const ScriptedSelectParser select_parser;
    const InputOutputSection section =
        InputOutputSectionParser(select_parser).parse_input_output_section(stream);
    EXPECT_EQ(file_names(section.select_statements), c.files);
    ASSERT_EQ(section.location, models::SourceLocation(1, 1));
    if (c.file_control_column)
      EXPECT_EQ(section.file_control_location, models::SourceLocation(1, *c.file_control_column));
    else
      EXPECT_FALSE(section.file_control_location.has_value());
    EXPECT_EQ(cursor_value(stream), c.left_at_cursor);
  }
}

TEST(InputOutputSectionParser, DictionaryKeysInOrder) {
  core::TokenStream stream(
      words({"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", ".", "DATA"}));
  const ScriptedSelectParser select_parser;
  InputOutputSection section =
      InputOutputSectionParser(select_parser).parse_input_output_section(stream);
  ASSERT_EQ(section.select_statements.size(), 1u);
  const ordered_json dict = section.to_dict();
  // The entry's own JSON is spliced in, so this check pins the section's keys and their order, not
  // the layout of an entry.
  EXPECT_EQ(core::json::dumps(dict),
            "{\"type\": \"input_output\", \"select_statements\": [" +
                core::json::dumps(section.select_statements[0].to_dict()) +
                "], \"location\": {\"line\": 1, \"column\": 1}, \"file_control_location\": "
                "{\"line\": 1, \"column\": 4}}");

  // An absent location drops its key from the JSON, whereas an empty entry list stays as [].
  section.location.reset();
  section.file_control_location.reset();
  section.select_statements.clear();
  EXPECT_EQ(core::json::dumps(section.to_dict()),
            R"({"type": "input_output", "select_statements": []})");

  const FileControlParagraph paragraph{.selects = {}, .location = models::SourceLocation(3, 8)};
  EXPECT_EQ(core::json::dumps(paragraph.to_dict()),
            R"({"selects": [], "location": {"line": 3, "column": 8}})");
}

TEST(InputOutputSectionParser, DropsEntriesThatAreAbsentOrEmpty) {
  using Reply = ScriptedSelectParser::Reply;
  for (const Reply reply : {Reply::kEmptyEntry, Reply::kNothing}) {
    core::TokenStream stream(words(
        {"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", "SELECT", "B", "."}));
    const ScriptedSelectParser select_parser(reply);
    const InputOutputSection section =
        InputOutputSectionParser(select_parser).parse_input_output_section(stream);
    EXPECT_TRUE(section.select_statements.empty());
    // Two calls show that the results were dropped after parsing: the loop went on to the second
    // SELECT although the first had given nothing to keep.
    EXPECT_EQ(select_parser.calls, (std::vector<std::string>{"SELECT", "SELECT"}));
  }
}

TEST(InputOutputSectionParser, EndsWhenTheSelectParserConsumesNothing) {
  core::TokenStream stream(
      words({"INPUT-OUTPUT", "SECTION", ".", "FILE-CONTROL", ".", "SELECT", "A", ".", "DATA"}));
  const ScriptedSelectParser select_parser(ScriptedSelectParser::Reply::kConsumeNothing);
  const InputOutputSection section =
      InputOutputSectionParser(select_parser).parse_input_output_section(stream);
  // The entry is kept once, and the SELECT parser is not tried again. The cursor at DATA shows
  // that the unread SELECT, A and period were still passed over on the way to the end of the
  // section.
  EXPECT_EQ(file_names(section.select_statements), std::vector<std::string>{"STUCK"});
  EXPECT_EQ(select_parser.calls, std::vector<std::string>{"SELECT"});
  EXPECT_EQ(cursor_value(stream), "DATA");
}

TEST(InputOutputSectionParser, ParagraphCallAtAWordNotEndingInControlConsumesNoHeader) {
  core::TokenStream stream(words({"SELECT", "A", ".", "FILE-CONTROL"}));
  const ScriptedSelectParser select_parser;
  // The helper is called directly, with the cursor at SELECT. It takes a header only when the word
  // ends in CONTROL, so SELECT isn't lost as one and A is found; the paragraph's location is then
  // that of SELECT.
  const FileControlParagraph paragraph =
      InputOutputSectionParser(select_parser)._parse_file_control_paragraph(stream);
  EXPECT_EQ(file_names(paragraph.selects), std::vector<std::string>{"A"});
  EXPECT_EQ(paragraph.location, models::SourceLocation(1, 1));
  // The next FILE-CONTROL is left unread, so that a caller can start another paragraph there.
  EXPECT_EQ(cursor_value(stream), "FILE-CONTROL");
}

TEST(InputOutputSectionParser, AbsentValuesAndLocationsDoNotCrash) {
  lexer::TokenList tokens = words({"INPUT-OUTPUT", "?", "FILE-CONTROL", "?", "SELECT", "A"});
  // INPUT-OUTPUT and FILE-CONTROL lose their locations, and the word after each loses its value,
  // so the places where SECTION or a period would stand hold tokens without text.
  tokens[0].location.reset();
  tokens[1].value.reset();
  tokens[2].location.reset();
  tokens[3].value.reset();
  core::TokenStream stream(tokens);
  const ScriptedSelectParser select_parser;
  const InputOutputSection section =
      InputOutputSectionParser(select_parser).parse_input_output_section(stream);
  EXPECT_EQ(file_names(section.select_statements), std::vector<std::string>{"A"});
  // The section's two location keys are gone, while the entry keeps its own location, taken from
  // SELECT at column 5.
  EXPECT_EQ(core::json::dumps(section.to_dict()),
            "{\"type\": \"input_output\", \"select_statements\": [" +
                core::json::dumps(section.select_statements[0].to_dict()) + "]}");
}

}  // namespace
}  // namespace ostrevan::parsers::divisions
