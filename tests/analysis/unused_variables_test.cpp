/*
 * Runs small COBOL programs through a parser and UnusedVariableAnalyzer, then compares the names
 * reported as unused with an exact, ordered list. The table-driven test builds one program for
 * each row, and a row whose verbs have no parser in the build is set aside and named in a skip
 * message at the end. A second test pins the totals and the dictionary form for a program with
 * files. The last two work on plain text: splitting it into names, and looking words up in the
 * reserved word table.
 */
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cobol_source.hpp"
#include "ostrevan/analysis/unused_variables/name_uses.hpp"
#include "ostrevan/analysis/unused_variables/reserved_words.hpp"

namespace ostrevan::analysis_tests {
namespace {

using analysis::unused_variables::UnusedVariableAnalyzer;
using analysis::unused_variables::UnusedVariableResult;
using Names = std::vector<std::string>;

// Keeps the order of unused_items, so comparing the result with a Names list checks the report's
// order as well as its content.
Names unused_names(const UnusedVariableResult& result) {
  Names names;
  for (const auto& item : result.unused_items)
    names.push_back(item.name);
  return names;
}

// One row of the table. The verbs are those whose parsers the row depends on; an empty list means
// that it runs in every build. The unused names must stand in the order in which they are
// reported.
struct UnusedCase {
  const char* what;
  const char* data;
  const char* procedure;
  std::vector<std::string_view> verbs;
  Names unused;
};

// Most rows on this data use two of the three items and expect the third back, so both a missed
// use and an invented one change the result.
constexpr const char* kThree =
    "WORKING-STORAGE SECTION.\n01 WS-A PIC 9.\n01 WS-B PIC 9.\n01 WS-C PIC 9.";

// A use can reach an item indirectly. In the REDEFINES row, WS-TEXT, WS-COUNT and WS-F1 count as
// used because another entry names them, while the entries WS-NUM and WS-ALIAS that do the naming
// stay unused. In the 88 level row, testing STAT-OK makes WS-STAT used but leaves its sibling
// STAT-BAD unused, whereas moving a value to WS-FLAG covers FLAG-ON too.
TEST(UnusedVariableAnalyzer, CountsEveryKindOfUse) {
  const std::vector<UnusedCase> cases = {
      {"a use only inside a nested IF condition",
       kThree,
       "MAIN-PARA.\n    IF WS-A = 1\n        IF WS-B > 2\n            DISPLAY 'X'\n"
       "        END-IF\n    END-IF.\n    STOP RUN.",
       {"IF"},
       {"WS-C"}},
      {"EVALUATE subject and selector",
       kThree,
       "MAIN-PARA.\n    EVALUATE WS-A\n        WHEN WS-B\n            CONTINUE\n"
       "    END-EVALUATE.",
       {"EVALUATE"},
       {"WS-C"}},
      {"an EXEC SQL host variable",
       kThree,
       "MAIN-PARA.\n    EXEC SQL SELECT COL1 INTO :WS-B FROM T1 END-EXEC.\n    MOVE WS-A TO WS-A.",
       {"EXEC"},
       {"WS-C"}},
      {"an EXEC CICS option argument",
       kThree,
       "MAIN-PARA.\n    EXEC CICS RECEIVE INTO(WS-A) LENGTH(WS-C) END-EXEC.",
       {"EXEC"},
       {"WS-B"}},
      {"a CALL USING list and a subscript",
       kThree,
       "MAIN-PARA.\n    CALL 'SUB1' USING BY CONTENT WS-A(WS-B).",
       {},
       {"WS-C"}},
      {"the PROCEDURE DIVISION USING list",
       "LINKAGE SECTION.\n01 LK-A PIC X.\n01 LK-B PIC X.",
       "",
       {},
       {"LK-B"}},
      {"a group used through a child",
       "WORKING-STORAGE SECTION.\n01 WS-GRP.\n   05 WS-CHILD PIC X.\n   05 WS-SIBLING PIC X.\n"
       "01 WS-OTHER PIC X.",
       "MAIN-PARA.\n    MOVE 'A' TO WS-CHILD.",
       {},
       {"WS-SIBLING", "WS-OTHER"}},
      {"children used through a group move",
       "WORKING-STORAGE SECTION.\n01 WS-GRP.\n   05 WS-CHILD PIC X.\n   05 FILLER PIC X.\n"
       "      10 WS-DEEP PIC X.\n01 WS-OTHER PIC X.",
       "MAIN-PARA.\n    MOVE SPACES TO WS-GRP.",
       {},
       {"WS-OTHER"}},
      {"88 levels: the variable's use covers its conditions, a condition's use its variable",
       "WORKING-STORAGE SECTION.\n01 WS-FLAG PIC X.\n   88 FLAG-ON VALUE 'Y'.\n"
       "01 WS-STAT PIC X.\n   88 STAT-OK VALUE '0'.\n   88 STAT-BAD VALUE '9'.\n"
       "01 WS-IDLE PIC X.\n   88 IDLE-ON VALUE 'Y'.",
       "MAIN-PARA.\n    MOVE 'Y' TO WS-FLAG.\n    IF STAT-OK\n        CONTINUE\n    END-IF.",
       {"IF"},
       {"STAT-BAD", "WS-IDLE", "IDLE-ON"}},
      {"REDEFINES, OCCURS DEPENDING ON and RENAMES name their objects",
       "WORKING-STORAGE SECTION.\n01 WS-TEXT PIC X(4).\n01 WS-NUM REDEFINES WS-TEXT PIC 9(4).\n"
       "01 WS-COUNT PIC 99.\n01 WS-TABLE.\n   05 WS-ROW OCCURS 1 TO 9 DEPENDING ON WS-COUNT PIC "
       "X.\n"
       "01 WS-REC.\n   05 WS-F1 PIC X.\n   05 WS-F2 PIC X.\n66 WS-ALIAS RENAMES WS-F1.",
       "MAIN-PARA.\n    MOVE 1 TO WS-ROW(1).",
       {},
       {"WS-NUM", "WS-F2", "WS-ALIAS"}},
      {"EXTERNAL and GLOBAL items",
       "WORKING-STORAGE SECTION.\n01 WS-EXT PIC X EXTERNAL.\n01 WS-GLB PIC X GLOBAL.\n"
       "01 WS-LOCAL PIC X.",
       "MAIN-PARA.\n    CONTINUE.",
       {},
       {"WS-LOCAL"}},
      {"uses in statements of paragraphs never executed, and in literals not",
       kThree,
       "MAIN-PARA.\n    STOP RUN.\nNEVER-PARA.\n    MOVE WS-A TO WS-B.\n    DISPLAY 'WS-C'.",
       {},
       {"WS-C"}},
  };
  // Collects the rows that can't run, so that one absent parser doesn't keep the later rows from
  // being checked.
  std::string skipped;
  for (const UnusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string procedure = c.procedure;
    // Both conditions are needed: the CALL USING row has the word in its description too, but
    // brings its own procedure text and goes through parse_program.
    const bool using_list =
        std::string_view(c.what).find("USING") != std::string_view::npos && procedure.empty();
    // The USING phrase belongs to the division header, and parse_program is given only data and
    // procedure text, so this row spells out the whole source. LK-A is named in the header alone,
    // which must be enough to leave LK-B as the one unused item.
    const ParseResult parsed =
        using_list ? parse_cobol(fixed_format(std::string("IDENTIFICATION DIVISION.\n"
                                                          "PROGRAM-ID. T.\nDATA DIVISION.\n") +
                                              c.data +
                                              "\nPROCEDURE DIVISION USING LK-A.\n"
                                              "MAIN-PARA.\n    GOBACK."),
                                 "test.cbl")
                   : parse_program(c.data, procedure);
    const std::string missing = missing_parsers(parsed, c.verbs);
    // Without its parser a statement's operands might not be seen as uses, so the row is recorded
    // as skipped and not compared.
    if (!missing.empty()) {
      skipped += std::string(c.what) + " (" + missing + "); ";
      continue;
    }
    EXPECT_EQ(unused_names(UnusedVariableAnalyzer().analyze(*parsed.program)), c.unused);
  }
  // Must come after the loop, because GTEST_SKIP returns from the test. Rows that could run have
  // been compared by then.
  if (!skipped.empty()) GTEST_SKIP() << "no parser in this build for: " << skipped;
}

// Only IN-FILE is opened, so OUT-REC is unused while IN-REC and its child IN-KEY count as used.
TEST(UnusedVariableAnalyzer, FilesFillerOrderAndDictionaries) {
  const char* data =
      "FILE SECTION.\nFD IN-FILE.\n01 IN-REC.\n   05 IN-KEY PIC X.\nFD OUT-FILE.\n"
      "01 OUT-REC PIC X.\nWORKING-STORAGE SECTION.\n01 WS-STATUS PIC XX.\n01 WS-KEY PIC X.\n"
      "01 FILLER PIC X.\n01 WS-GRP.\n   05 FILLER PIC X.\n   05 WS-LAST PIC X.";
  const std::string source =
      fixed_format(std::string("IDENTIFICATION DIVISION.\nPROGRAM-ID. T.\nENVIRONMENT DIVISION.\n"
                               "INPUT-OUTPUT SECTION.\nFILE-CONTROL.\n"
                               "    SELECT IN-FILE ASSIGN TO INDD FILE STATUS IS WS-STATUS.\n"
                               "    SELECT OUT-FILE ASSIGN TO OUTDD.\nDATA DIVISION.\n") +
                   data + "\nPROCEDURE DIVISION.\nMAIN-PARA.\n    OPEN INPUT IN-FILE.\n");
  const ParseResult parsed = parse_cobol(source, "files.cbl");
  const UnusedVariableResult result = UnusedVariableAnalyzer().analyze(*parsed.program);
  // IN-REC through its file; WS-STATUS through FILE STATUS; FILLER entries are not counted.
  EXPECT_EQ(unused_names(result), (Names{"OUT-REC", "WS-KEY", "WS-GRP", "WS-LAST"}));
  // The seven are IN-REC, IN-KEY, OUT-REC, WS-STATUS, WS-KEY, WS-GRP and WS-LAST; the two FILLER
  // entries are left out of the total as well as the report.
  EXPECT_EQ(result.total_variables, 7);
  // Fatal, since the next check reads element 0.
  ASSERT_FALSE(result.unused_items.empty());
  EXPECT_EQ(result.unused_items[0].to_dict().dump(),
            R"({"name":"OUT-REC","level":1,"section":"FILE","location":{"line":14,"column":8}})");
  EXPECT_EQ(result.to_dict()["unused_count"], 4);
}

// Reserved words such as OF are kept at this stage. Text in closed quotes is dropped, but the X
// before '4F' stays, and an unclosed quote hides nothing after it. A word needs a letter to count:
// 3.5E2 splits at the point, 3 is dropped and 5E2 is kept.
TEST(UnusedVariableAnalyzer, WordsOfATextAreItsNames) {
  struct Case {
    std::string_view text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"WS-A OF WS-grp(I, 2)", {"I", "OF", "WS-A", "WS-GRP"}},
      {"'WS-LIT' \"DQ\" X'4F' :HOST-VAR:IND", {"HOST-VAR", "IND", "X"}},
      {"12 1ST-ITEM 3.5E2 _U", {"1ST-ITEM", "5E2", "_U"}},
      {"'unclosed WS-AFTER", {"UNCLOSED", "WS-AFTER"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // A fresh set for each text, because add_words adds to the set it is given.
    analysis::unused_variables::NameSet names;
    analysis::unused_variables::add_words(c.text, names);
    // Equal sizes plus the lookups below make the match exact, provided that a row doesn't list a
    // name twice.
    EXPECT_EQ(names.size(), c.names.size()) << c.text;
    for (const std::string& name : c.names)
      EXPECT_TRUE(names.contains(name)) << c.text << ": " << name;
    EXPECT_FALSE(names.contains("WS-LIT")) << c.text;
    EXPECT_FALSE(names.contains("ws-a")) << c.text;
  }
}

TEST(NonIdentifierWords, TableIsSortedUniqueAndFrozen) {
  const auto words = analysis::unused_variables::NON_IDENTIFIER_WORDS();
  EXPECT_EQ(words.size(), 514u);
  // Looks for a neighbouring pair that isn't strictly ascending, so a single pass catches both a
  // word out of order and a duplicate.
  EXPECT_TRUE(std::adjacent_find(words.begin(), words.end(),
                                 [](auto a, auto b) { return a >= b; }) == words.end());
  for (std::string_view word : {"ZERO",       "ZEROS",       "ZEROES",      "SPACE",
                                "SPACES",     "HIGH-VALUE",  "HIGH-VALUES", "LOW-VALUE",
                                "LOW-VALUES", "QUOTE",       "QUOTES",      "NULL",
                                "NULLS",      "ALL",         "IS",          "NOT",
                                "EQUAL",      "GREATER",     "LESS",        "THAN",
                                "OR",         "AND",         "TO",          "OF",
                                "IN",         "MOVE",        "PERFORM",     "END-EXEC",
                                "FILLER",     "RETURN-CODE", "FUNCTION",    "XML-NNAMESPACE-PREFIX",
                                "ACCEPT",     "ZEROES"})
    EXPECT_TRUE(analysis::unused_variables::is_non_identifier_word(word)) << word;
  // Context-sensitive words and user names are not reserved; the test is on upper-case text.
  for (std::string_view word : {"NAME", "CYCLE", "ENCODING", "PARSE", "WS-A", "move", "", "ID1"})
    EXPECT_FALSE(analysis::unused_variables::is_non_identifier_word(word)) << word;
}

}  // namespace
}  // namespace ostrevan::analysis_tests
