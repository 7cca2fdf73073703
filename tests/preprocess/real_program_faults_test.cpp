// What real programs need from the expansion: missing system members, EBCDIC records without
// line ends, control characters inside literals, free-format source, REPLACE. One case per fault,
// each with a fixture of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements_data.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "preprocess/test_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
using pp::testing::TempFolder;

// The VALUE of the first data item named `name` in the parse, or "" when there is none.
std::string value_of(const ostrevan::ParseResult& result, const std::string& name) {
  // Holds borrowed pointers into the result, which has to outlive the walk. Nodes are taken from
  // the back, so among siblings the last one is visited first; the order matters only if two items
  // share a name.
  std::vector<const ostrevan::models::ASTNode*> pending;
  for (const auto& program : result.programs)
    pending.push_back(program.get());
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    if (const auto* item = dynamic_cast<const ostrevan::models::CobolDataItem*>(node)) {
      // The clause is compared as source text, so its quotes are part of the value. An item
      // without a VALUE gives the same "" as a missing item.
      if (item->name == name) return item->value_clause.value_or("");
    }
    for (const auto& child : node->children)
      pending.push_back(child.get());
  }
  return "";
}

// One row of the parameterized test: the texts to set up and the function that makes the
// assertions. The checks capture nothing and get what they need through their two arguments.
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold just
  // letters, digits and underscores.
  const char* name;
  // The main source and the members of its copybook folder.
  std::string source;
  // File name to exact content, which may be bytes that are not ASCII, as in the EBCDIC case.
  std::map<std::string, std::string> members;
  std::function<void(const std::string& source, const std::string& folder)> check;
};

class RealProgramFaultsTest : public ::testing::TestWithParam<Case> {
 protected:
  // Several cases have a HERE.cpy, and not always with the same text, so a file read for one case
  // must not serve the next.
  void SetUp() override { pp::clear_file_cache(); }
};

TEST_P(RealProgramFaultsTest, Expands) {
  const Case& c = GetParam();
  // Declared in the test body so that the folder is there until the check has returned; the checks
  // expand from it, some of them twice.
  TempFolder folder;
  for (const auto& [member, text] : c.members)
    folder.write(member, text);
  c.check(c.source, folder.path().string());
}

const std::string kHeader =
    "       IDENTIFICATION DIVISION.\n"
    "       PROGRAM-ID. REALPGM.\n"
    "       DATA DIVISION.\n"
    "       WORKING-STORAGE SECTION.\n";

// MOVE 123 / . / 456 and a literal whose quote in column 72 is the first of a doubled quote.
const std::string kContinuedLiterals = [] {
  // 11 blanks, the 8 characters of MOVE "AB and 52 times C make 71 columns, which puts the closing
  // quote in column 72. Changing any part of this text moves the quote off that column and loses
  // the case.
  std::string literal = "           MOVE \"AB" + std::string(52, 'C') + "\"";
  // The hyphen stands in column 7, which marks a continuation line. On the last line the first
  // quote reopens the literal and the second completes the doubled quote begun in column 72.
  return "           MOVE 123\n      -    .\n      -    456 TO AMT.\n" + literal +
         "\n      -    \"\"DEF\" TO TXT.\n";
}();

INSTANTIATE_TEST_SUITE_P(
    Faults, RealProgramFaultsTest,
    ::testing::Values(
        Case{"missing_system_members_dropped_on_request",
             kHeader + "       COPY DFHAID.\n       COPY HERE.\n       COPY DFHBMSCA.\n" +
                 "       COPY DFHAID.\n       PROCEDURE DIVISION.\n",
             {{"HERE.cpy", "       01  HERE-ITEM PIC X.\n"}},
             [](const std::string& source, const std::string& folder) {
               // Strict by default.
               EXPECT_THROW(pp::expand_copybooks(source, {folder}), pp::CopybookNotFoundError);
               // With the option set, a missing member costs its COPY statement and a warning, and
               // the expansion goes on to the members that do exist.
               const pp::CopybookExpansion result =
                   pp::expand_copybooks(source, {folder}, {.skip_missing_copybooks = true});
               // DFHAID is copied twice but listed once, in order of first appearance. The
               // warnings below count statements instead, hence three of them for two names.
               EXPECT_EQ(result.statistics.missing_copybooks,
                         (std::vector<std::string>{"DFHAID", "DFHBMSCA"}));
               // An assertion that stops the check, since the next line reads element 0.
               ASSERT_EQ(result.statistics.warnings.size(), 3u);
               EXPECT_EQ(result.statistics.warnings[0].text(),
                         "<main>:5: Copybook 'DFHAID' not found in: " + folder + "; COPY dropped");
               EXPECT_NE(result.expanded_source.find("HERE-ITEM"), std::string::npos);
               EXPECT_EQ(result.expanded_source.find("COPY"), std::string::npos);
               EXPECT_EQ(result.statistics.to_dict()["missing_copybooks"],
                         ostrevan::core::json::Value({"DFHAID", "DFHBMSCA"}));
             }},
        Case{"ebcdic_records_without_line_ends",
             kHeader + "       COPY RECORDS.\n       PROCEDURE DIVISION.\n",
             {{"RECORDS.cpy",
               [] {
                 // Three records of 80 bytes each, 240 in all, with nothing between them: the
                 // record length is the one clue to where a line ends.
                 std::string records;
                 for (const std::string line : {"       01  REC-A PIC X(4) VALUE 'AAAA'.",
                                                "       01  REC-B PIC X(4) VALUE 'BBBB'.",
                                                "       01  REC-C PIC X(4) VALUE 'CCCC'."}) {
                   // The subtraction is unsigned, so a line must not exceed 80 characters. Each
                   // line here has 39 and gets 41 blanks.
                   records += line + std::string(80 - line.size(), ' ');
                 }
                 // ASCII to code page 037 through the decoder's own table.
                 std::string ebcdic;
                 // Inverts the decoder by trial: for each character the 256 byte values are tried
                 // until one decodes to it. An 'A' is found at 0xC1, the 194th try. A character
                 // that no byte decodes to would be left out and shift the records after it, so
                 // the fixture keeps to characters of the code page.
                 for (const char c : records) {
                   for (int b = 0; b < 256; ++b) {
                     const char byte = static_cast<char>(b);
                     if (ostrevan::core::charset::decode(std::string_view(&byte, 1), "cp037") ==
                         std::string(1, c)) {
                       ebcdic += byte;
                       // Stops at the first match, so one character gives one byte and the records
                       // stay 80 bytes long.
                       break;
                     }
                   }
                 }
                 return ebcdic;
               }()}},
             [](const std::string& source, const std::string& folder) {
               // Passed by pointer and filled during the call, so that the expansion's warnings
               // can be read next to the parse result.
               pp::ExpansionStatistics statistics;
               const ostrevan::ParseResult result = pp::parse_cobol_with_expansion(
                   source, "REALPGM.cbl", {folder}, {.statistics = &statistics});
               // The first and the last record: REC-C comes out right only if the text was split
               // correctly at both record ends before it.
               EXPECT_EQ(value_of(result, "REC-A"), "'AAAA'");
               EXPECT_EQ(value_of(result, "REC-C"), "'CCCC'");
               for (const auto& warning : statistics.warnings)
                 EXPECT_EQ(warning.text().find("not read"), std::string::npos) << warning.text();
             }},
        Case{"form_feed_inside_a_literal_stays_in_it",
             kHeader + "       COPY HERE.\n       01  FF-ITEM PIC X(11) VALUE \"A\fBCDEFGHIJ\".\n" +
                 "       01  VT-ITEM PIC X(3) VALUE \"A\vB\".\n       PROCEDURE DIVISION.\n",
             {{"HERE.cpy", "       01  HERE-ITEM PIC X.\n"}},
             [](const std::string& source, const std::string& folder) {
               // A form feed or vertical tab taken for a line end would cut the literal in two.
               // The pictures count it as a character: A, the form feed and nine letters fill
               // X(11).
               const ostrevan::ParseResult expanded =
                   pp::parse_cobol_with_expansion(source, "REALPGM.cbl", {folder});
               EXPECT_EQ(value_of(expanded, "FF-ITEM"), "\"A\fBCDEFGHIJ\"");
               EXPECT_EQ(value_of(expanded, "VT-ITEM"), "\"A\vB\"");
               // The same as without a COPY.
               std::string without = source;
               // 18 is the length of the COPY line with its line feed, so the whole line goes and
               // the other lines are untouched.
               without.replace(without.find("       COPY HERE.\n"), 18, "");
               const ostrevan::ParseResult plain = ostrevan::parse_cobol(without, "REALPGM.cbl");
               EXPECT_EQ(value_of(plain, "FF-ITEM"), value_of(expanded, "FF-ITEM"));
             }},
        Case{"free_format_copy_in_column_one",
             ">>SOURCE FORMAT FREE\nIDENTIFICATION DIVISION.\nPROGRAM-ID. FREEPGM.\n"
             "DATA DIVISION.\nWORKING-STORAGE SECTION.\nCOPY FREEREC.\n01 WS-A PIC X(4).\n"
             "PROCEDURE DIVISION.\nMAIN-PARA.\n    MOVE \"A\" TO WS-A *> a comment\n",
             {{"FREEREC.cpy",
               "01 FREE-REC.\n   05 FREE-FIELD PIC X(90) VALUE \"a literal that "
               "runs well past column seventy-two of a reference line\".\n"}},
             [](const std::string& source, const std::string& folder) {
               // No option is given here; the directive on the first line of the source alone
               // selects free format.
               const pp::CopybookExpansion expansion = pp::expand_copybooks(source, {folder});
               EXPECT_TRUE(expansion.free_format);
               // The copybook line must arrive with its text still in column 1, where reference
               // format would see a sequence number area.
               EXPECT_NE(expansion.expanded_source.find("01 FREE-REC.\n"), std::string::npos);
               EXPECT_NE(expansion.expanded_source.find("IDENTIFICATION DIVISION."),
                         std::string::npos);
               const ostrevan::ParseResult result =
                   pp::parse_cobol_with_expansion(source, "FREEPGM.cbl", {folder});
               EXPECT_EQ(result.program->program_name.value_or(""), "FREEPGM");
               // The literal runs beyond column 72 and has to come back whole, so neither
               // expansion nor parsing may cut the line there.
               EXPECT_EQ(value_of(result, "FREE-FIELD"),
                         "\"a literal that runs well past column seventy-two of a reference "
                         "line\"");
               EXPECT_TRUE(result.errors.empty());
               // A switch later in the text holds from its line on: line 11 of the source is
               // line 13 of the expanded text, after the copybook's two lines.
               const pp::CopybookExpansion switched =
                   pp::expand_copybooks(source + "       >>SOURCE FORMAT FIXED\n", {folder});
               EXPECT_TRUE(switched.statistics.warnings.empty());
               // The flag gives the format in which the text starts, so a later switch does not
               // change it. Such a switch appears in the list of changes as a line number and
               // false for fixed.
               EXPECT_TRUE(switched.free_format);
               EXPECT_EQ(switched.format_changes,
                         (std::vector<ostrevan::lexer::FormatChange>{{13, false}}));
             }},
        Case{"free_format_by_option_with_indented_copy",
             "IDENTIFICATION DIVISION.\nPROGRAM-ID. FREEOPT.\nDATA DIVISION.\n"
             "WORKING-STORAGE SECTION.\n    COPY FREEREC REPLACING ==FREE== BY ==OPT==.\n"
             "PROCEDURE DIVISION.\n",
             {{"FREEREC.cpy", "01 FREE-REC PIC X.\n"}},
             [](const std::string& source, const std::string& folder) {
               // The expected text also shows that replacing works on whole words: FREE is just a
               // part of FREE-REC, so the name stays. The indent before COPY goes with the
               // statement, and the rest of its line remains as an empty line.
               const pp::CopybookExpansion expansion =
                   pp::expand_copybooks(source, {folder}, {.free_format = true});
               // Nothing cut from the lines around the COPY.
               EXPECT_EQ(expansion.expanded_source,
                         "IDENTIFICATION DIVISION.\nPROGRAM-ID. FREEOPT.\nDATA DIVISION.\n"
                         "WORKING-STORAGE SECTION.\n01 FREE-REC PIC X.\n\nPROCEDURE DIVISION.\n");
               ostrevan::ParseOptions free;
               free.free_format = true;
               // Here the expansion options are left at their defaults and free format is asked
               // for through the parse options alone, which must govern the expansion too.
               const ostrevan::ParseResult result =
                   pp::parse_cobol_with_expansion(source, "FREEOPT.cbl", {folder}, {}, free);
               EXPECT_EQ(result.program->program_name.value_or(""), "FREEOPT");
             }},
        Case{"fixed_format_directive_keeps_reference_format",
             "       >>SOURCE FORMAT FIXED\n" + kHeader + "       COPY HERE.\n" +
                 "       PROCEDURE DIVISION.\n",
             {{"HERE.cpy", "       01  HERE-ITEM PIC X VALUE 'H'.\n"}},
             [](const std::string& source, const std::string& folder) {
               ostrevan::ParseOptions free;
               free.free_format = true;  // the directive wins
               const ostrevan::ParseResult result =
                   pp::parse_cobol_with_expansion(source, "REALPGM.cbl", {folder}, {}, free);
               EXPECT_EQ(result.program->program_name.value_or(""), "REALPGM");
               EXPECT_EQ(value_of(result, "HERE-ITEM"), "'H'");
             }},
        Case{"replace_statements_after_copy",
             kHeader + "       REPLACE ==:PFX:== BY ==WS==.\n       01  :PFX:-A PIC X.\n" +
                 "       COPY PFXREC.\n       REPLACE ALSO ==OLD-NAME== BY ==NEW-NAME==.\n" +
                 "       01  OLD-NAME PIC X.\n       01  :PFX:-C PIC X.\n" +
                 "       REPLACE LAST OFF.\n       01  OLD-NAME-2 PIC X.\n" +
                 "       01  :PFX:-D PIC X.\n       REPLACE OFF.\n" +
                 "       01  :PFX:-E PIC X VALUE ':PFX:'.\n       PROCEDURE DIVISION.\n",
             {{"PFXREC.cpy", "       01  :PFX:-REC.\n           05  :PFX:-FIELD PIC X(4).\n"}},
             [](const std::string& source, const std::string& folder) {
               // How the names arise: the first REPLACE gives WS-A and also reaches the copied
               // text, giving WS-REC and WS-FIELD. ALSO adds a second pair while the first still
               // holds, giving NEW-NAME and WS-C. LAST OFF drops just the added pair, so WS-D is
               // still replaced.
               const ostrevan::ParseResult result =
                   pp::parse_cobol_with_expansion(source, "REALPGM.cbl", {folder});
               std::vector<std::string> names;
               std::vector<const ostrevan::models::ASTNode*> pending;
               for (const auto& program : result.programs)
                 pending.push_back(program.get());
               while (!pending.empty()) {
                 // Taken from the front, so this walk goes level by level; the names are sorted
                 // afterwards, so the order of the visit does not affect the comparison.
                 const auto* node = pending.front();
                 pending.erase(pending.begin());
                 const auto* item = dynamic_cast<const ostrevan::models::CobolDataItem*>(node);
                 // The name is optional, and items without one are passed over.
                 if (item != nullptr && item->name) names.push_back(*item->name);
                 for (const auto& child : node->children)
                   pending.push_back(child.get());
               }
               std::sort(names.begin(), names.end());
               EXPECT_EQ(names, (std::vector<std::string>{"NEW-NAME", "OLD-NAME-2", "WS-A", "WS-C",
                                                          "WS-D", "WS-FIELD", "WS-REC"}));
               // After REPLACE OFF nothing is replaced; the statements are blanked, not removed.
               const pp::CopybookExpansion expansion = pp::expand_copybooks(source, {folder});
               // The item after REPLACE OFF keeps its colons in the name and in the literal. It is
               // looked for in the expanded text because the list of names above has no entry for
               // it.
               EXPECT_NE(expansion.expanded_source.find("01  :PFX:-E PIC X VALUE ':PFX:'."),
                         std::string::npos);
               EXPECT_EQ(expansion.expanded_source.find("REPLACE"), std::string::npos);
               // This statement has no closing period before the text ends. With the strict option
               // that is an error and not a warning.
               EXPECT_THROW(pp::expand_copybooks(kHeader + "       REPLACE ==A== BY ==B==\n",
                                                 {folder}, {.fail_on_unreadable_copy = true}),
                            pp::CopyStatementError);
             }},
        // A number continued over a line holding its decimal point, and a doubled quote split
        // between column 72 and the continuation line: the same reading with and without the
        // copybook that holds them.
        Case{"continued_literals_inline_and_in_a_copybook",
             kHeader + "       01  AMT PIC 9(3)V9(3).\n       01  TXT PIC X(80).\n" +
                 "       PROCEDURE DIVISION.\n       COPY CONTLIT.\n",
             {{"CONTLIT.cpy", kContinuedLiterals}},
             [](const std::string& source, const std::string& folder) {
               // The number must join without blanks over its three lines. In the literal the
               // doubled quote stays doubled, since sources are compared as written.
               const std::vector<std::string> expected{"123.456",
                                                       "\"AB" + std::string(52, 'C') + "\"\"DEF\""};
               // Puts the same text where the COPY line stood, so both readings see identical
               // lines and differ just in how the lines got there.
               const std::string inline_source =
                   source.substr(0, source.find("       COPY")) + kContinuedLiterals;
               // Both results are built before the first pass and live until the loop ends, so the
               // references into them stay valid.
               for (const ostrevan::ParseResult& result :
                    {ostrevan::parse_cobol(inline_source, "REALPGM.cbl"),
                     pp::parse_cobol_with_expansion(source, "REALPGM.cbl", {folder})}) {
                 std::vector<std::string> sources;
                 for (const auto& statement : result.program->get_all_statements()) {
                   // Other kinds of statement are skipped. A MOVE without a source still adds an
                   // entry, so it shows up as a mismatch and does not vanish from the list.
                   if (const auto* move =
                           dynamic_cast<const ostrevan::models::MoveStatement*>(statement.get()))
                     sources.push_back(move->source.value_or("<none>"));
                 }
                 EXPECT_EQ(sources, expected);
                 // The message is evaluated on failure alone, when there is at least one warning,
                 // so front() is not called on an empty list.
                 EXPECT_TRUE(result.warnings.empty()) << result.warnings.front().text();
               }
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
