// Every kind of DATA DIVISION warning: its exact text and the place it is reported at, which is
// the place the text names (the entry, or the token that was passed over).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/data.hpp"
#include "support/recording_host.hpp"

namespace ostrevan::parsers::divisions {
namespace {

// One piece of source with the exact warning it must cause and the place that warning must point
// at.
struct Case {
  // The text after "       DATA DIVISION." (line 1); the first line of `text` is line 2.
  std::string text;
  // The whole text, compared for equality, so any change of wording has to be made here as well.
  std::string message;
  int line;
  // Also counted from 1. For a fault in a clause it is the column of the entry's level number; for
  // an unexpected word it is the column of that word.
  int column;
};

const std::string kWs = "       WORKING-STORAGE SECTION.\n";
const std::string kFile = "       FILE SECTION.\n";

// Joins the texts, one to a line, for the failure message only.
std::string all_messages(const std::vector<core::Diagnostic>& warnings) {
  std::string out;
  for (const core::Diagnostic& warning : warnings)
    out += "\n  " + warning.message;
  return out;
}

// Parses each case on its own, looks up its warning by exact text and then compares code, line and
// column. The host is checked too, as it gets the text without a location.
TEST(DataDivisionWarningsTest, EveryKindCarriesTheLocationItsTextNames) {
  // The entry at fault is often indented differently from its neighbours, so a location taken from
  // the wrong entry shows up as a wrong column. In the 'GARBAGE' data entry, 01 stands in column
  // 10 and the stray word in column 22; the warning must give 22, because that word is what was
  // passed over.
  const std::vector<Case> cases = {
      // division level
      {"           01  EARLY PIC X.\n",
       "Entry at line 2 stands before any section header; kept in the WORKING-STORAGE SECTION", 2,
       12},
      {kWs + "         WORKING-STORAGE SECTION.\n",
       "WORKING-STORAGE SECTION at line 3 is written twice; its entries are merged", 3, 10},
      {"         SCREEN SECTION.\n",
       "SCREEN SECTION at line 2 is not a DATA DIVISION section of this dialect; its entries are "
       "read as data description entries",
       2, 10},
      {kWs + "            REPLACE ==A== BY ==B==.\n",
       "REPLACE at line 3 is not applied here; passed over", 3, 13},
      {kWs + "         GARBAGE WORDS 'HERE' 12.\n",
       "Unexpected 'GARBAGE' at line 3 in the DATA DIVISION; skipped to the next entry", 3, 10},
      {"         LINKAGE SECTION\n       01  L PIC X.\n",
       "Missing period after LINKAGE SECTION at line 2", 2, 10},
      {kWs + "            EXEC CICS LINK PROGRAM('X') END-EXEC.\n",
       "EXEC CICS block at line 3 in the DATA DIVISION skipped", 3, 13},
      {kWs + "            COPY CUSTREC.\n", "COPY CUSTREC at line 3 is not expanded; passed over",
       3, 13},
      {kWs + "       01  A PIC X.\n              COPY CUSTREC.\n",
       "COPY CUSTREC at line 4 is not expanded; passed over", 4, 15},
      // file description entries
      {kFile + "         FD.\n", "FD entry at line 3 names no file", 3, 10},
      {kWs + "         FD  LOST-FILE.\n",
       "FD entry LOST-FILE at line 3 stands outside the FILE SECTION", 3, 10},
      {kFile + "         FD  IN-FILE RECORDING MODE F\n       01  IN-REC PIC X.\n",
       "Missing period after FD entry IN-FILE at line 3", 3, 10},
      {kFile + "       FD  IN-FILE JUNK RECORDING F.\n",
       "Unexpected 'JUNK' at line 3 in FD entry IN-FILE; skipped", 3, 20},
      {kFile + "         01  REC PIC X.\n", "Record REC at line 3 stands before any FD or SD entry",
       3, 10},
      // data description entries
      {kWs + "            COPY CUSTREC\n         01  B PIC X.\n",
       "Missing period before level number 01 at line 4", 4, 10},
      {kWs + "         55  A PIC X.\n", "Invalid level number 55 at line 3; entry skipped", 3, 10},
      {kWs + "       01  F PIC X.\n             88  VALUE 'Y'.\n",
       "Level 88 entry at line 4 has no name", 4, 14},
      {kWs + "       01  G.\n             05  * PIC X.\n",
       "Level 05 entry at line 4 has no name before '*'", 4, 14},
      {kWs + "         01  A PIC X\n       01  B PIC X.\n",
       "Missing period after data description entry A at line 3", 3, 10},
      {kWs + "         01  A USAGE.\n", "USAGE without a usage word in entry A at line 3", 3, 10},
      {kWs + "         01  A PIC S9 SIGN IS 5.\n",
       "SIGN without LEADING or TRAILING in entry A at line 3", 3, 10},
      {kWs + "         01  A PIC 9 BLANK WHEN.\n", "BLANK without WHEN ZERO in entry A at line 3",
       3, 10},
      {kWs + "         01  A GROUP-USAGE.\n",
       "GROUP-USAGE without NATIONAL or UTF-8 in entry A at line 3", 3, 10},
      {kWs + "         01  A DATE FORMAT.\n", "DATE FORMAT without a pattern in entry A at line 3",
       3, 10},
      {kWs + "         01  A PIC X GARBAGE ( ) + 'LIT' MORE.\n",
       "Unexpected 'GARBAGE' at line 3 in data description entry A; skipped", 3, 22},
      {kWs + "       01  A PIC X(4).\n         01  B REDEFINES.\n",
       "REDEFINES without a data name in entry B at line 4", 4, 10},
      {kWs + "       01  A PIC X.\n         66  R RENAMES.\n",
       "RENAMES without a data name in entry R at line 4", 4, 10},
      {kWs + "       01  A PIC X.\n         66  R RENAMES A THRU.\n",
       "RENAMES ... THRU without a data name in entry R at line 4", 4, 10},
      {kWs + "         01  A PIC.\n", "PICTURE without a character string in entry A at line 3", 3,
       10},
      {kWs + "         01  A PIC X VALUE 'A' THRU.\n",
       "THRU without a literal in entry A at line 3", 3, 10},
      {kWs + "         01  A PIC X VALUE.\n", "VALUE without a literal in entry A at line 3", 3,
       10},
      {kWs + "       01  F PIC X.\n             88  F-ON VALUE 'Y' WHEN SET.\n",
       "WHEN without SET TO FALSE in entry F-ON at line 4", 4, 14},
      {kWs + "       01  F PIC X.\n             88  F-ON VALUE 'Y' FALSE.\n",
       "FALSE without a literal in entry F-ON at line 4", 4, 14},
      {kWs + "         01  A OCCURS.\n", "OCCURS without a count in entry A at line 3", 3, 10},
      {kWs + "         01  A OCCURS 99999999999999999999 TIMES.\n",
       "OCCURS count 99999999999999999999 in entry A at line 3 is not a usable integer", 3, 10},
      {kWs + "       01  G.\n             05  A PIC X OCCURS 1 TO DEPENDING ON N.\n",
       "OCCURS ... TO without an upper bound in entry A at line 4", 4, 14},
      {kWs + "       01  G.\n             05  A PIC X OCCURS 5 DEPENDING ON.\n",
       "DEPENDING ON without a data name in entry A at line 4", 4, 14},
      {kWs + "       01  G.\n             05  A PIC X OCCURS 5 ASCENDING KEY IS.\n",
       "ASCENDING KEY without a data name in entry A at line 4", 4, 14},
      {kWs + "       01  G.\n             05  A PIC X OCCURS 5 INDEXED BY.\n",
       "INDEXED BY without an index name in entry A at line 4", 4, 14},
      // where entries go
      {kWs + "         88  LONELY VALUE 'Y'.\n",
       "Condition name LONELY at line 3 follows no data item; kept at section level", 3, 10},
      {kWs + "         66  LONELY RENAMES A.\n",
       "RENAMES entry LONELY at line 3 follows no data item; kept at section level", 3, 10},
      {kWs + "           05  ORPHAN PIC X.\n           10  ORPHAN-2 PIC X.\n",
       "Level 05 item ORPHAN at line 3 has no group above it; kept at section level", 3, 12},
  };
  for (const Case& c : cases) {
    // Shows the source of the failing case, since all the cases share the same checks.
    SCOPED_TRACE(c.text);
    auto stream = std::make_unique<core::TokenStream>(
        lexer::tokenize("       DATA DIVISION.\n" + c.text).tokens);
    // The parser expects the cursor behind the header, so its three tokens are taken off by hand.
    stream->consume();  // DATA
    stream->consume();  // DIVISION
    stream->consume();  // .
    // A new host for each case, so a text left from an earlier case cannot satisfy the last check.
    test_support::RecordingHost host;
    const DataDivisionResult result = DataDivisionParser(&host).parse_division(*stream);
    // Points into result.warnings, which stays unchanged while the pointer is in use.
    const core::Diagnostic* found = nullptr;
    for (const core::Diagnostic& warning : result.warnings) {
      // Other warnings may come along with the expected one, so the list is searched and its
      // length is not checked.
      if (warning.message == c.message) found = &warning;
    }
    // Stops the whole test, with the cases after this one, because the checks below dereference
    // the pointer.
    ASSERT_NE(found, nullptr) << "no warning '" << c.message
                              << "' among:" << all_messages(result.warnings);
    EXPECT_EQ(found->code, core::DiagnosticCode::data_entry);
    // The location is optional, so it has to be there before its line and column are read.
    ASSERT_TRUE(found->location.has_value());
    EXPECT_EQ(found->location->line, c.line);
    // Line and column are checked apart, so a failure tells which of the two is off.
    EXPECT_EQ(found->location->column, c.column);
    // A host that has only add_warning receives the same text.
    EXPECT_NE(std::find(host.warnings.begin(), host.warnings.end(), c.message),
              host.warnings.end());
  }
}

}  // namespace
}  // namespace ostrevan::parsers::divisions
