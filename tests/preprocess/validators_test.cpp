/*
 * Checks the two copybook validators on small inline texts. The content check reports odd
 * characters and overlong lines as diagnostics but throws on binary input. The level check is
 * driven by a table that pairs the source before a COPY with a copybook and the expected number of
 * warnings.
 */
#include "ostrevan/preprocess/validators.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/models.hpp"

namespace {

using ostrevan::preprocess::CopybookSyntaxError;
using ostrevan::preprocess::validate_copybook_content;
using ostrevan::preprocess::validate_level_numbers;

TEST(ContentValidation, PlaceholdersAreFineAndOddLinesAreReported) {
  const std::string good = "       01 :TAG:-REC.\n           05 :TAG:-ID PIC 9(4).\n";
  EXPECT_TRUE(validate_copybook_content(good, "good.cpy", good).empty());

  const std::string odd = "       01 A.\n           05 B PIC X VALUE '\x01'.\n       05 C PIC X." +
                          std::string(70, ' ') + "MORE\n";
  const auto found = validate_copybook_content(odd, "odd.cpy", odd);
  EXPECT_EQ(
      ostrevan::preprocess::warning_texts(found),
      (std::vector<std::string>{"odd.cpy: control characters on line 2",
                                "odd.cpy: text past column 80, which is not read on line 3"}));
  // The first line reported is the diagnostic's line; the text names the file only.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].code, ostrevan::core::DiagnosticCode::copybook_content);
  EXPECT_EQ(found[1].file, "odd.cpy");
  EXPECT_EQ(found[1].location, ostrevan::core::SourceLocation(3, 0));
}

TEST(ContentValidation, BinaryContentIsRefused) {
  // The length is needed because the text starts with a NUL, where a plain C string would end. The
  // digits are written as \x30 and \x31 because "\00" would be read as one octal escape.
  const std::string utf16_as_ascii("\0\x30\0\x31\0 \0A\0.\0\n", 12);
  EXPECT_THROW(validate_copybook_content(utf16_as_ascii, "wide.cpy", utf16_as_ascii),
               CopybookSyntaxError);
}

TEST(LevelValidation, ComparesTheFirstLevelWithTheEntryBeforeTheCopy) {
  struct Case {
    const char* name;
    std::string before;
    std::string copybook;
    std::size_t warnings;
  };
  const std::string data = " DATA DIVISION.\n WORKING-STORAGE SECTION.\n";
  // An entry without a picture needs a deeper level next: 05 after 01 WS-REC is fine, another 01
  // leaves the group empty and warns. An entry with a picture takes no subordinates: 10 after 05 A
  // warns, even with PIC on the next line, while another 05 does not. Straight after the section
  // header an 05 has no group to belong to and warns.
  const std::vector<Case> cases = {
      {"subordinate to a group", data + " 01 WS-REC.\n", "     05 A PIC X.\n", 0},
      {"group left empty", data + " 01 WS-REC.\n", " 01 CUST-REC.\n", 1},
      {"after an elementary item", data + " 01 WS-REC.\n     05 A\n         PIC X.\n",
       "     10 B PIC X.\n", 1},
      {"sibling of an elementary item", data + " 01 WS-REC.\n     05 A PIC X.\n",
       "     05 B PIC X.\n", 0},
      {"condition names belong to the item", data + " 01 F PIC X.\n     88 F-ON VALUE 'Y'.\n",
       " 01 R.\n", 0},
      {"two entries on a line", data + " 01 G. 05 H PIC X.\n", "     05 B PIC X.\n", 0},
      {"right after the section header", data, "     05 A PIC X.\n", 1},
      {"record after a file description", " FD IN-FILE.\n", " 01 IN-REC.\n", 0},
      {"procedure code", data + " PROCEDURE DIVISION.\n MAIN.\n     MOVE A TO B.\n",
       "     05 A PIC X.\n", 0},
      {"no level number in the copybook", data + " 01 WS-REC PIC X.\n", "     MOVE A TO B.\n", 0},
  };
  for (const auto& c : cases) {
    const auto warnings = validate_level_numbers(c.before, c.copybook, "c.cpy");
    // The first warning's text is added to the message only if there is one, since warnings[0] on
    // an empty vector is undefined.
    EXPECT_EQ(warnings.size(), c.warnings)
        << c.name << (warnings.empty() ? "" : ": " + warnings[0].text());
  }
}

}  // namespace
