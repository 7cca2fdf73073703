// Each kind of expansion warning as a diagnostic: its code, the file it concerns, the line of
// that file as written (before comment lines are dropped and copybooks inlined) and its text.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "test_files.hpp"

namespace ostrevan::preprocess {
namespace {

using core::DiagnosticCode;
using testing::TempFolder;

// What the single warning of a case must carry. The message may contain placeholders, which the
// test replaces with the real folder and copybook path.
struct Expected {
  DiagnosticCode code;
  // "" stands for the copybook OUTER.cpy of the case's folder.
  std::string file;
  // 0: no line.
  int line;
  // The text after "file:line: " or "file: " where the code's text has them.
  std::string message;
};

// One run of the expansion: the main text, the text of OUTER.cpy and the options. With an empty
// outer text no copybook is written, as in the cases that concern the main source.
struct Case {
  const char* name;
  std::string main;
  std::string outer;
  ExpandOptions options;
  Expected expected;
};

const std::string kData =
    "       IDENTIFICATION DIVISION.\n"
    "       PROGRAM-ID. DIAG.\n"
    "      * a comment line the expansion drops\n"
    "       DATA DIVISION.\n"
    "       WORKING-STORAGE SECTION.\n";
// OUTER.cpy's own lines start with a comment line, so its line numbers differ from those of
// its text once comment lines are dropped.
const std::string kOuterComment = "      * the copybook's comment line\n";

TEST(ExpansionDiagnostics, EachKindNamesItsFileAndLineAsWritten) {
  const std::vector<Case> cases = {
      {"member missing in the main source",
       kData + "       01  A PIC X.\n       COPY NOSUCH.\n",
       "",
       {.skip_missing_copybooks = true},
       {DiagnosticCode::copybook_not_found, "<main>", 7,
        "Copybook 'NOSUCH' not found in: FOLDER; COPY dropped"}},
      {"member missing in a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X.\n       COPY NOSUCH.\n",
       {.skip_missing_copybooks = true},
       {DiagnosticCode::copybook_not_found, "", 3,
        "Copybook 'NOSUCH' not found in: FOLDER; COPY dropped"}},
      {"COPY statement that cannot be read, in a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X.\n       COPY X REPLACING ==A== BY.\n",
       {},
       {DiagnosticCode::copy_statement_unreadable, "", 3,
        "COPY X: expected a REPLACING operand, found '.'; not expanded"}},
      {"REPLACE statement that cannot be read, in a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X.\n       REPLACE ==A== BY.\n",
       {.preserve_source_locations = true},
       {DiagnosticCode::replace_statement_unreadable, "", 3,
        "REPLACE statement: expected a REPLACING operand, found '.'; not applied"}},
      {"unbalanced directive in a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X.\n       >>END-IF\n",
       {.process_conditionals = true},
       {DiagnosticCode::conditional_directive, "", 3, ">>END-IF without >>IF"}},
      {"SQL INCLUDE of a missing member",
       kData + "       01  A PIC X.\n           EXEC SQL INCLUDE NOSUCH END-EXEC.\n",
       "",
       {},
       {DiagnosticCode::sql_include_not_found, "<main>", 7,
        "EXEC SQL INCLUDE NOSUCH: Copybook 'NOSUCH' not found in: FOLDER; left unexpanded"}},
      {"control character in a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X VALUE '\x01'.\n",
       {},
       {DiagnosticCode::copybook_content, "", 2, "control characters on line 2"}},
      {"copybook level that does not fit",
       kData + "       01  A PIC X.\n       COPY OUTER.\n",
       kOuterComment + "           05  B PIC X.\n",
       {.validate_levels = true},
       {DiagnosticCode::copybook_level, "", 0,
        "the copybook's first item (level 05) would be subordinate to elementary item A (level "
        "01)"}},
      {"lossy decode of a copybook",
       kData + "       COPY OUTER.\n",
       kOuterComment + "       01  A PIC X VALUE '\xff'.\n",
       {.encoding = "ascii"},
       {DiagnosticCode::lossy_decode, "", 0,
        "Lossy decode of 'OUTER' as ascii: 1 byte(s) could not be mapped and were replaced with "
        "U+FFFD. Set CopybookSearchPath.encoding explicitly to silence this warning."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One folder name serves every case: the file-content cache must not answer for it.
    clear_file_cache();
    // Created inside the loop so that one case's OUTER.cpy cannot be found by the next, which may
    // expect no copybook at all.
    TempFolder folder;
    const std::string dir = folder.path().string();
    const std::string outer = c.outer.empty() ? "" : folder.write("OUTER.cpy", c.outer).string();
    const CopybookExpansion result = expand_copybooks(c.main, {dir}, c.options);
    // Has to stop the test on failure, because the first warning is read right after it. The
    // message checks for an empty list for the same reason.
    ASSERT_EQ(result.statistics.warnings.size(), 1u)
        << (result.statistics.warnings.empty() ? "" : result.statistics.warnings[0].text());
    const core::Diagnostic& found = result.statistics.warnings[0];
    const std::string file = c.expected.file.empty() ? outer : c.expected.file;
    std::string message = c.expected.message;
    // Paths are known only at run time, so they are put in here, at the first occurrence of each
    // placeholder. The quotes belong to the OUTER placeholder, which limits the match to the
    // quoted name; they are put back around the path.
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"FOLDER", dir}, {"'OUTER'", "'" + outer + "'"}}) {
      if (const auto at = message.find(placeholder); at != std::string::npos)
        message.replace(at, placeholder.size(), value);
    }
    EXPECT_EQ(found.code, c.expected.code);
    EXPECT_EQ(found.severity, core::Severity::warning);
    EXPECT_EQ(found.file, file);
    // A diagnostic without a location counts as 0, so a 0 in the table demands that no line be
    // reported.
    EXPECT_EQ(found.location ? found.location->line : 0, c.expected.line);
    EXPECT_EQ(found.message, message);
    std::string text = message;
    if (c.expected.code != DiagnosticCode::lossy_decode) {
      // The control-character message states its line itself, so the prefix leaves the number out
      // although the location has it.
      const bool line_in_text =
          c.expected.line > 0 && c.expected.code != DiagnosticCode::copybook_content;
      text = file + (line_in_text ? ":" + std::to_string(c.expected.line) : "") + ": " + message;
    }
    EXPECT_EQ(found.text(), text);
    // The statistics keep the texts.
    EXPECT_EQ(result.statistics.to_dict()["warnings"], core::json::Value({text}));
  }
}

}  // namespace
}  // namespace ostrevan::preprocess
