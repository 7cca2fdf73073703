#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/source_location.hpp"

namespace ostrevan::core {
class ITokenStream;
}

namespace ostrevan::parsers::divisions {

// ALTERNATE RECORD KEY IS name [WITH DUPLICATES].
struct AlternateRecordKey {
  std::string name;
  bool with_duplicates = false;

  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const AlternateRecordKey&, const AlternateRecordKey&) = default;
};

// One file-control entry: SELECT [OPTIONAL] file-name ASSIGN TO ... and its clauses. Names are
// kept as written; keyword values (organization, access mode) are upper-case, LINE SEQUENTIAL
// with one blank. A clause that is not written stays absent: no defaults are filled in.
struct SelectEntry {
  std::string file_name;
  bool optional = false;
  // ASSIGN TO names and literals in source order (a literal without its quotes).
  std::vector<std::string> assign_to;
  std::optional<std::string> organization;
  std::optional<std::string> access_mode;
  std::optional<std::string> record_key;
  std::vector<AlternateRecordKey> alternate_record_keys;
  std::optional<std::string> relative_key;
  // FILE STATUS IS status-name [vsam-return-code-name].
  std::optional<std::string> file_status;
  std::optional<std::string> vsam_return_code;
  std::optional<std::string> padding_character;
  // RESERVE integer [AREA | AREAS], the integer as written.
  std::optional<std::string> reserve_areas;
  // Location of the SELECT word.
  std::optional<core::SourceLocation> location;

  // True when nothing at all is recorded.
  bool empty() const;
  // Every key always present, absent values as null, in the member order above.
  nlohmann::ordered_json to_dict() const;
  friend bool operator==(const SelectEntry&, const SelectEntry&) = default;
};

// Parses one file-control entry from the SELECT word through its closing period. It stops,
// leaving the word at the cursor, before the next SELECT, a paragraph header ending in CONTROL,
// a section or division word, or an EOF token. Every call on a stream that is not empty
// consumes at least one token.
class SelectClauseParser {
 public:
  virtual ~SelectClauseParser() = default;

  // Nothing when the start word is not SELECT (that word alone is consumed) or when SELECT is
  // not followed by a file name.
  virtual std::optional<SelectEntry> parse_select_statement(core::ITokenStream& token_stream) const;
};

}  // namespace ostrevan::parsers::divisions
