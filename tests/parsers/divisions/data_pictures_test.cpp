// Malformed PICTURE strings are reported as errors with the entry's location; the entry and its
// character-string are kept as written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/parsers/divisions/data.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::divisions {
namespace {

// One run of the parser: the entries go in, and the items, errors and warnings that come out are
// compared as lists of strings.
struct Case {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string entries;  // WORKING-STORAGE entries
  // Changes what counts as a symbol: Q is an error in XQ9 when this is false, but accepted in
  // QQQ,QQ9.99 when it is true.
  bool currency_declared;
  // "NAME PICTURE" per item, in source order.
  std::vector<std::string> items;
  // "line:column: message" per error.
  std::vector<std::string> errors;
  // The default lets a case that expects no warnings leave the member out; the comparison still
  // runs, against an empty list.
  std::vector<std::string> warnings = {};
};

// GoogleTest prints the parameter with this; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

class PictureFaultsTest : public ::testing::TestWithParam<Case> {};

TEST_P(PictureFaultsTest, ReportsAndKeepsTheItem) {
  const Case& c = GetParam();
  auto stream = test_support::lex_stream("       WORKING-STORAGE SECTION.\n" + c.entries);
  DataDivisionParser parser;
  // Has to be set before parse_division, which is when the pictures are judged.
  parser.set_currency_declared(c.currency_declared);
  const DataDivisionResult result = parser.parse_division(*stream);
  std::vector<std::string> items;
  for (const auto& section : result.division->sections()) {
    for (const auto& entry : section->children) {
      // Looks at the direct children of a section only. Items below a group are not listed, which
      // is why the well-formed case expects just "GRP -"; its nine pictures are checked through
      // the empty error list.
      if (const auto* item = dynamic_cast<const models::CobolDataItem*>(entry.get())) {
        // A dash stands for an entry without a picture, as a group has none.
        items.push_back(item->name.value_or("FILLER") + " " +
                        (item->picture_clause ? item->picture_clause->pattern : "-"));
      }
    }
  }
  EXPECT_EQ(items, c.items);
  std::vector<std::string> errors;
  for (const auto& error : result.errors) {
    EXPECT_EQ(error.code, core::DiagnosticCode::invalid_picture);
    EXPECT_EQ(error.severity, core::Severity::error);
    // An error without a location prints as 0:0, which matches no expected string, so the test
    // fails with a readable text instead of dereferencing nothing.
    errors.push_back(std::to_string(error.location ? error.location->line : 0) + ":" +
                     std::to_string(error.location ? error.location->column : 0) + ": " +
                     error.message);
  }
  EXPECT_EQ(errors, c.errors);
  std::vector<std::string> warnings;
  for (const auto& warning : result.warnings)
    warnings.push_back(warning.message);
  EXPECT_EQ(warnings, c.warnings);
}

// "PIC X(2" whose ")." tab expansion pushes past column 72.
const std::string kCutAtColumn72 = "\t01 FLD-D" + std::string(6, '\t') + " PIC X(2).\n";

// FLD-D shows how the cut works with tab stops every 8 columns. The first tab puts 01 at column 9,
// the six after the name end at column 64, and the blank and PIC follow, so X(2 fills columns 70
// to 72. The closing parenthesis and the period fall outside, giving both an error and a
// missing-period warning. In FLD-F the blank ends the picture at 9(A, and the B left over is
// reported as a warning.
INSTANTIATE_TEST_SUITE_P(
    Faults, PictureFaultsTest,
    ::testing::Values(
        Case{"malformed_strings",
             "       01 FLD-A PIC X(2.\n"
             "       01 FLD-B PIC 9(3)).\n"
             "       01 FLD-C PIC XQ9.\n"
             "       01 FLD-E PIC X(0) VALUE SPACE.\n"
             "       01 FLD-F PIC 9(A B).\n"
             "       01 FLD-G PIC (3)X.\n" +
                 kCutAtColumn72,
             false,
             {"FLD-A X(2", "FLD-B 9(3))", "FLD-C XQ9", "FLD-E X(0)", "FLD-F 9(A", "FLD-G (3)X",
              "FLD-D X(2"},
             {"2:8: Invalid PICTURE string 'X(2' in entry FLD-A at line 2: the parenthesis is "
              "not closed",
              "3:8: Invalid PICTURE string '9(3))' in entry FLD-B at line 3: a closing "
              "parenthesis has no opening one",
              "4:8: Invalid PICTURE string 'XQ9' in entry FLD-C at line 4: 'Q' is not a PICTURE "
              "symbol",
              "5:8: Invalid PICTURE string 'X(0)' in entry FLD-E at line 5: the repetition count "
              "is zero",
              "6:8: Invalid PICTURE string '9(A' in entry FLD-F at line 6: the parenthesis is not "
              "closed",
              "7:8: Invalid PICTURE string '(3)X' in entry FLD-G at line 7: a repetition count "
              "must follow a symbol",
              "8:9: Invalid PICTURE string 'X(2' in entry FLD-D at line 8: the parenthesis is not "
              "closed"},
             {"Unexpected 'B' at line 6 in data description entry FLD-F; skipped",
              "Missing period after data description entry FLD-D at line 8"}},
        Case{"well_formed_strings",
             "       01 GRP.\n"
             "          05 N-1 PIC S9(4)V99 COMP-3.\n"
             "          05 N-2 PIC ZZ,ZZ9.99-.\n"
             "          05 N-3 PIC $$$,$$9.99CR.\n"
             "          05 N-4 PIC -(5)9 VALUE ZERO.\n"
             "          05 N-5 PIC +9.99E+99.\n"
             "          05 N-6 PIC xx/bb/99db.\n"
             "          05 N-7 PIC X(MAX-LEN).\n"
             "          05 N-8 PIC G(10) USAGE DISPLAY-1.\n"
             "          05 N-9 PIC 9(05)P(2).\n",
             false,
             {"GRP -"},
             {}},
        Case{"declared_currency_symbol",
             "       01 AMOUNT PIC QQQ,QQ9.99.\n"
             "       01 BROKEN PIC Q(3.\n",
             true,
             {"AMOUNT QQQ,QQ9.99", "BROKEN Q(3"},
             {"3:8: Invalid PICTURE string 'Q(3' in entry BROKEN at line 3: the parenthesis is "
              "not closed"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrevan::parsers::divisions
