#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/source_location.hpp"
#include "ostrevan/parsers/divisions/environment_select.hpp"

namespace ostrevan::core {
class ITokenStream;
class IParserHost;
}  // namespace ostrevan::core

namespace ostrevan::parsers::divisions {

// The parser that owns a section parser; its host receives the section parser's warnings.
class IHostOwner {
 public:
  virtual ~IHostOwner() = default;
  // The host, or null when there is none.
  virtual core::IParserHost* host() const = 0;
};

// CLASS name [IS] body: the body tokens as written (THRU, THROUGH, ALSO and literals included).
struct ClassDefinition {
  std::string name;
  std::vector<std::string> ranges;

  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const ClassDefinition&, const ClassDefinition&) = default;
};

// ALPHABET name [IS] body, read like a CLASS clause.
struct AlphabetDefinition {
  std::string name;
  std::vector<std::string> values;

  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const AlphabetDefinition&, const AlphabetDefinition&) = default;
};

// environment-name IS mnemonic-name [ON STATUS IS cond] [OFF STATUS IS cond].
struct MnemonicDefinition {
  std::string environment_name;
  std::string mnemonic_name;
  std::optional<std::string> on_status;
  std::optional<std::string> off_status;
  // to_dict() lists the two status keys in the order in which their phrases first appeared.
  bool off_status_first = false;

  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const MnemonicDefinition&, const MnemonicDefinition&) = default;
};

struct SpecialNames {
  std::optional<std::string> currency_sign;
  bool decimal_point_is_comma = false;
  std::vector<ClassDefinition> class_definitions;
  std::vector<AlphabetDefinition> alphabet_definitions;
  std::vector<MnemonicDefinition> mnemonic_definitions;

  // True when to_dict() would have no key.
  bool empty() const;
  // Only the keys whose facts were met: "currency_sign", "decimal_point_is_comma",
  // "class_definitions", "alphabet_definitions", "mnemonic_definitions".
  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const SpecialNames&, const SpecialNames&) = default;
};

struct ConfigurationSection {
  static constexpr std::string_view type = "configuration";
  // Location of the CONFIGURATION keyword.
  std::optional<core::SourceLocation> location;
  // Present only when a SPECIAL-NAMES paragraph was met and recorded something.
  std::optional<SpecialNames> special_names;

  // "type", then "location" and "special_names" when present.
  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const ConfigurationSection&, const ConfigurationSection&) = default;
};

struct FileControlParagraph {
  std::vector<SelectEntry> selects;
  // Location of the paragraph header.
  std::optional<core::SourceLocation> location;

  // "selects", then "location" when present.
  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const FileControlParagraph&, const FileControlParagraph&) = default;
};

struct InputOutputSection {
  static constexpr std::string_view type = "input_output";
  // The entries of every control paragraph of the section, in source order.
  std::vector<SelectEntry> select_statements;
  // Location of the INPUT-OUTPUT keyword.
  std::optional<core::SourceLocation> location;
  // Location of the last control paragraph's header.
  std::optional<core::SourceLocation> file_control_location;

  // "type", "select_statements", then "location" and "file_control_location" when present.
  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const InputOutputSection&, const InputOutputSection&) = default;
};

// Reads the CONFIGURATION SECTION. Only SPECIAL-NAMES is analysed; SOURCE-COMPUTER,
// OBJECT-COMPUTER and any other paragraph before it are passed over word by word.
class ConfigurationSectionParser {
 public:
  // `parser` may be null; it is read only to reach the host for the DECIMAL-POINT warning.
  explicit ConfigurationSectionParser(const IHostOwner* parser) : _parser(parser) {}

  // The stream stands at the CONFIGURATION keyword. Consumes the section and leaves the word
  // that ended it (INPUT-OUTPUT, DATA, PROCEDURE, IDENTIFICATION or a single "X DIVISION"
  // token) at the cursor.
  ConfigurationSection parse_configuration_section(core::ITokenStream& token_stream) const;

  // The stream stands after the SPECIAL-NAMES header and its period. Reads up to the word that
  // ends the section.
  SpecialNames _parse_special_names_paragraph(
      core::ITokenStream& token_stream, const std::set<std::string, std::less<>>& stop_sections,
      const std::vector<std::string>& stop_divs) const;

  const IHostOwner* _parser;
};

// Reads the INPUT-OUTPUT SECTION: every SELECT entry of its control paragraphs (FILE-CONTROL and
// any other word ending in CONTROL, such as I-O-CONTROL) goes to the SELECT clause parser.
class InputOutputSectionParser {
 public:
  // `select_parser` must outlive this parser.
  explicit InputOutputSectionParser(const SelectClauseParser& select_parser)
      : _select_parser(&select_parser) {}

  // The stream stands at the INPUT-OUTPUT keyword. Consumes the section and leaves the word that
  // ended it (CONFIGURATION, DATA, PROCEDURE, IDENTIFICATION or a single "X DIVISION" token) at
  // the cursor.
  InputOutputSection parse_input_output_section(core::ITokenStream& token_stream) const;

  // The stream stands at a control paragraph's header. Leaves the word that ended the paragraph
  // (FILE-CONTROL or a word that ends the section) at the cursor.
  FileControlParagraph _parse_file_control_paragraph(core::ITokenStream& token_stream) const;

  const SelectClauseParser* _select_parser;
};

}  // namespace ostrevan::parsers::divisions
