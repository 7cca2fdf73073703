#pragma once

// DATA DIVISION parser: FILE, WORKING-STORAGE, LOCAL-STORAGE and LINKAGE SECTION entries become
// a CobolDataDivision tree.
//
// - Data description entries of levels 01-49, 66, 77 and 88 become CobolDataItem nodes placed
//   by level: an item is a child of the nearest open item of a lower level, a condition name
//   (88) a child of the item before it, a RENAMES entry (66) a child of its 01 record. Records
//   of an FD or SD entry are children of that CobolFileDescription.
// - FILLER, and an entry written without a name, has no `name` and `is_filler` set, so that no
//   analysis takes it for a data name.
// - EXEC SQL blocks become ExecSQLStatement nodes among the section's entries.
// - COPY and REPLACE statements are passed over with a warning (copybooks are expanded before
//   parsing, not here).
// - Bad source never throws: each problem becomes a warning that names its line, and parsing
//   goes on with the next clause or entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/parsers/divisions/base.hpp"

namespace ostrevan::core {
class ITokenStream;
class IParserHost;
}  // namespace ostrevan::core

namespace ostrevan::parsers::divisions {

struct DataDivisionResult {
  // Never null.
  models::DataDivisionPtr division;
  // In source order (code data_entry); each message names the line it is about.
  std::vector<core::Diagnostic> warnings;
  // Errors in the entries kept (invalid_picture), with the entry's location.
  std::vector<core::Diagnostic> errors;
};

class DataDivisionParser : public BaseDivisionParser {
 public:
  // A host, when given, also receives every warning as it is found (through its report, which
  // hands the text to add_warning unless the host keeps diagnostics whole).
  explicit DataDivisionParser(core::IParserHost* host = nullptr) : host_(host) {}

  std::string_view division_name() const override { return "DATA"; }
  core::IParserHost* current_host() const override { return host_; }

  // A CURRENCY clause may declare any other character a PICTURE symbol: with one declared, only
  // the structure of PICTURE strings (parentheses, repetition counts) is checked.
  void set_currency_declared(bool declared) { currency_declared_ = declared; }

  // The stream stands after the DATA DIVISION header (or at the first entry of a fragment).
  // Reads up to the next division header, END PROGRAM, PROGRAM-ID or the end of the stream, and
  // leaves that at the cursor. `location` becomes the division node's location; by default the
  // location of the first token read.
  DataDivisionResult parse_division(
      core::ITokenStream& token_stream,
      std::optional<models::SourceLocation> location = std::nullopt) const;

 private:
  core::IParserHost* host_;
  bool currency_declared_ = false;
};

}  // namespace ostrevan::parsers::divisions
