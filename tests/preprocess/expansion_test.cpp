// Copybook expansion over the fixtures in tests/fixtures/copybooks/<case>/ (main.cbl and its
// copybooks in cpy/).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "preprocess/test_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;
using pp::CopybookExpansion;
using pp::ExpandOptions;
using pp::testing::TempFolder;

// The path has no slash at its end; callers add "/cpy" or a file name themselves.
std::string fixture(const std::string& name) {
  return std::string(OSTREVAN_FIXTURES_DIR) + "/copybooks/" + name;
}

// Read as bytes, because several tests compare the size of this string with the byte counts in the
// statistics.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing folders and replaces an existing file. The temporary stream is closed at the end
// of the statement, so the content is in the file before an expansion reads it.
void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Gives a member's path in the spelling that the expansion reports. Normalizing works on the text
// alone, so the result can be compared as a string with included_copybooks, error messages and
// line origins.
std::string cpy(const std::string& name, const std::string& member) {
  return (fs::path(fixture(name)) / "cpy" / member).lexically_normal().string();
}

// Expands a main file of the fixture with the fixture's cpy folder as the whole search path, so
// that a member missing there is missing altogether.
CopybookExpansion expand(const std::string& name, ExpandOptions options = {},
                         const std::string& main = "main.cbl") {
  return pp::expand_copybooks(read(fs::path(fixture(name)) / main), {fixture(name) + "/cpy"},
                              options);
}

class ExpansionTest : public ::testing::Test {
 protected:
  // The file cache outlives a test. Clearing it keeps cache hits and byte counts independent of
  // which tests ran before.
  void SetUp() override { pp::clear_file_cache(); }
};

TEST_F(ExpansionTest, SourceWithoutCopyComesBackCharacterForCharacter) {
  // Mixes CR LF with a lone CR and fills the sequence and identification areas. With nothing to
  // expand none of this may be normalized, and each kind of line end counts, giving three lines.
  const std::string source =
      "000100 IDENTIFICATION DIVISION.                                         TAG\r\n"
      "000200*COMMENT\r\n"
      "       PROGRAM-ID. X.\r";
  // The "ignore" policy is one that fails as soon as a copybook is read; here none is, so the call
  // must succeed.
  const CopybookExpansion result = pp::expand_copybooks(
      source, {}, {.preserve_source_locations = true, .encoding_errors = "ignore"});
  EXPECT_EQ(result.expanded_source, source);
  EXPECT_TRUE(result.included_copybooks.empty());
  EXPECT_EQ(result.max_depth_reached, 0);
  // The main source counts as a file, so the figure is 1 even without copybooks.
  EXPECT_EQ(result.statistics.file_count, 1);
  EXPECT_EQ(result.statistics.total_lines, 3);
  EXPECT_EQ(result.statistics.total_bytes_processed, static_cast<std::int64_t>(source.size()));
  ASSERT_TRUE(result.source_location_map);
  EXPECT_EQ(result.source_location_map->size(), 3u);
  EXPECT_EQ(result.source_location_map->origin(2), (pp::SourceLineOrigin{"<main>", 2}));
}

// A source the expansion leaves as it is can come back borrowed, with the same figures and
// map (also when COPY or INCLUDE occur outside statements, or lines end in CR LF); COPY,
// REPLACE (in any case) or a directive make a copy as before.
TEST_F(ExpansionTest, UnchangedSourceComesBackBorrowed) {
  // The literal stops one letter short of REPLACE, so a check that reacts to the beginning of the
  // word would wrongly make a copy.
  const std::string plain =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. X.\n       PROCEDURE DIVISION.\n"
      "           MOVE 'REPLAC' TO Y.\n";
  // Conditional processing is on in both option sets, so that borrowing is also tested with the
  // directive pass enabled.
  const ExpandOptions copied{.preserve_source_locations = true, .process_conditionals = true};
  ExpandOptions borrowing = copied;
  borrowing.borrow_unchanged_source = true;
  for (const std::string& unchanged :
       {plain + "      * COPYRIGHT: THE INCLUDED FILES\n           MOVE 'COPY' TO Y.",
        std::string("       IDENTIFICATION DIVISION.\r\n       PROGRAM-ID. X.\r\n\r\n")}) {
    const CopybookExpansion reference = pp::expand_copybooks(unchanged, {}, copied);
    const CopybookExpansion borrowed = pp::expand_copybooks(unchanged, {}, borrowing);
    EXPECT_TRUE(borrowed.source_borrowed) << unchanged;
    EXPECT_EQ(reference.expanded_source, unchanged);
    EXPECT_EQ(borrowed.statistics.total_lines, reference.statistics.total_lines) << unchanged;
    EXPECT_EQ(borrowed.statistics.warnings, reference.statistics.warnings) << unchanged;
    ASSERT_TRUE(borrowed.source_location_map);
    EXPECT_EQ(borrowed.source_location_map->size(), reference.source_location_map->size());
  }
  const CopybookExpansion reference = pp::expand_copybooks(plain, {}, copied);
  const CopybookExpansion borrowed = pp::expand_copybooks(plain, {}, borrowing);
  EXPECT_FALSE(reference.source_borrowed);
  EXPECT_EQ(reference.expanded_source, plain);
  EXPECT_TRUE(borrowed.source_borrowed);
  // When the source is borrowed the text field stays empty. A caller has to look at
  // source_borrowed first and go on using its own source, which must therefore still exist.
  EXPECT_TRUE(borrowed.expanded_source.empty());
  EXPECT_EQ(borrowed.statistics.total_lines, reference.statistics.total_lines);
  EXPECT_EQ(borrowed.statistics.total_bytes_processed, reference.statistics.total_bytes_processed);
  EXPECT_EQ(borrowed.statistics.warnings, reference.statistics.warnings);
  ASSERT_TRUE(borrowed.source_location_map);
  EXPECT_EQ(borrowed.source_location_map->size(), reference.source_location_map->size());
  EXPECT_EQ(borrowed.source_location_map->origin(4), (pp::SourceLineOrigin{"<main>", 4}));
  // Every line, and none past the end, as the copied text's table has it.
  for (std::size_t line = 0; line <= reference.source_location_map->size() + 1; ++line) {
    EXPECT_EQ(borrowed.source_location_map->origin(line),
              reference.source_location_map->origin(line))
        << line;
  }

  for (const std::string& changed :
       {plain + "           replace ==Y== BY ==Z==.\n", plain + "      >>DEFINE A AS 1\n",
        plain + "           COPY NOSUCH.\n"}) {
    ExpandOptions options = borrowing;
    // Without this option the COPY NOSUCH case would throw before the borrowed flag could be
    // checked.
    options.skip_missing_copybooks = true;
    const CopybookExpansion result = pp::expand_copybooks(changed, {}, options);
    EXPECT_FALSE(result.source_borrowed) << changed;
    EXPECT_FALSE(result.expanded_source.empty()) << changed;
  }
}

TEST_F(ExpansionTest, CopybooksAreInlinedInReferenceFormat) {
  const CopybookExpansion result = expand("basic");
  EXPECT_EQ(result.expanded_source, read(fixture("basic/expanded.cbl")));
  // The COPY in a comment line and the one in a literal are not expanded.
  EXPECT_EQ(result.included_copybooks,
            (std::vector<std::string>{cpy("basic", "PARA.cpy"), cpy("basic", "CUSTREC.cpy")}));
  EXPECT_EQ(result.max_depth_reached, 1);
  // Three files are the main source and the two copybooks.
  EXPECT_EQ(result.statistics.file_count, 3);
  EXPECT_EQ(result.statistics.total_lines, 15);
  // The bytes are those of the files as stored, comment lines included, although comment lines do
  // not reach the expanded text.
  EXPECT_EQ(result.statistics.total_bytes_processed,
            static_cast<std::int64_t>(read(fixture("basic/main.cbl")).size() +
                                      read(cpy("basic", "CUSTREC.cpy")).size() +
                                      read(cpy("basic", "PARA.cpy")).size()));
  EXPECT_FALSE(result.source_location_map);
  // In the output the sequence area of a non-empty line is blank, and nothing goes past column 72.
  // Length is counted in code points, since a multi-byte character takes one column.
  for (const auto line : text::splitlines(result.expanded_source)) {
    if (!line.empty()) {
      EXPECT_EQ(line.substr(0, 6), "      ");
    }
    EXPECT_LE(text::codepoint_length(line), 72u);
  }
}

TEST_F(ExpansionTest, LimitsAndResolutionCases) {
  // One table serves successes and failures. An empty error text means that the expansion must
  // succeed with the given members and depth; otherwise the error's text must match exactly and
  // the other two fields are not looked at.
  struct Case {
    const char* name;
    std::string fixture;
    ExpandOptions options;
    std::string main = "main.cbl";
    // What is expected: the included members and the depth, or the error's text.
    std::vector<std::string> included = {};
    std::int64_t depth = 0;
    std::string error = {};
  };
  const std::string nested = fixture("nested") + "/cpy/";
  const std::string circular = fixture("circular") + "/cpy/";
  // The total-size limit covers inlined copybooks without the main source. This sum is accepted as
  // the limit and one byte less is refused, which fixes the limit as inclusive.
  const std::int64_t basic_total = static_cast<std::int64_t>(
      read(cpy("basic", "CUSTREC.cpy")).size() + read(cpy("basic", "PARA.cpy")).size());
  // Members are listed in the order in which the expansion reports them. The nested chain is three
  // deep: a maximum of 3 passes, 2 fails at depth 3 and 0 fails at depth 1. With the file limit of
  // 10 bytes the error names PARA.cpy, also the first member in the list. A circular chain starts
  // with <main> and ends with the member that closes it.
  const std::vector<Case> cases = {
      {"three levels", "nested", {}, "main.cbl", {"OUTER.cpy", "MIDDLE.cpy", "INNER.cpy"}, 3},
      {"depth limit equal to the depth",
       "nested",
       {.max_nesting_depth = 3},
       "main.cbl",
       {"OUTER.cpy", "MIDDLE.cpy", "INNER.cpy"},
       3},
      {"one level too deep",
       "nested",
       {.max_nesting_depth = 2},
       "main.cbl",
       {},
       0,
       "COPY nesting depth 3 exceeds the maximum of 2"},
      {"no nesting allowed",
       "nested",
       {.max_nesting_depth = 0},
       "main.cbl",
       {},
       0,
       "COPY nesting depth 1 exceeds the maximum of 0"},
      {"total size at the limit",
       "basic",
       {.max_total_size = basic_total},
       "main.cbl",
       {"PARA.cpy", "CUSTREC.cpy"},
       1},
      {"one byte over",
       "basic",
       {.max_total_size = basic_total - 1},
       "main.cbl",
       {},
       0,
       "Total size of inlined copybooks (" + std::to_string(basic_total) +
           " bytes) exceeds the maximum of " + std::to_string(basic_total - 1) + " bytes"},
      {"file size limit",
       "basic",
       {.max_file_size = 10},
       "main.cbl",
       {},
       0,
       "Copybook '" + cpy("basic", "PARA.cpy") + "' is " +
           std::to_string(read(cpy("basic", "PARA.cpy")).size()) +
           " bytes, more than the limit of 10 bytes"},
      {"circular chain",
       "circular",
       {},
       "main.cbl",
       {},
       0,
       "Circular COPY reference: <main> -> " + circular + "CIRCA.cpy -> " + circular +
           "CIRCB.cpy -> " + circular + "CIRCA.cpy"},
      {"copybook that copies itself",
       "circular",
       {},
       "self.cbl",
       {},
       0,
       "Circular COPY reference: <main> -> " + circular + "SELF.cpy -> " + circular + "SELF.cpy"},
      {"missing member",
       "missing",
       {},
       "main.cbl",
       {},
       0,
       "Copybook 'NOSUCH' not found in: " + fixture("missing") + "/cpy"},
      {"OF and IN libraries",
       "library",
       {},
       "main.cbl",
       {"ACCT.cpy", "HRLIB/ACCT.cpy", "FINLIB/ACCT.cpy"},
       1},
      {"SUPPRESS and a quoted name", "suppress", {}, "main.cbl", {"QUOTED.cpy", "PLAIN.cpy"}, 1},
  };
  for (const auto& c : cases) {
    // The cases share fixtures, so a copybook cached by one case could otherwise be served to the
    // next.
    pp::clear_file_cache();
    try {
      const CopybookExpansion result = expand(c.fixture, c.options, c.main);
      // Reached when nothing was thrown, so a case that expects an error fails here.
      EXPECT_TRUE(c.error.empty()) << c.name << ": expected " << c.error;
      std::vector<std::string> included;
      for (const auto& path : result.included_copybooks) {
        // The 5 is the length of "/cpy/". What remains is the path inside the copybook folder,
        // such as HRLIB/ACCT.cpy, which tells the library members apart from the plain one.
        included.push_back(path.substr(fixture(c.fixture).size() + 5));
      }
      EXPECT_EQ(included, c.included) << c.name;
      EXPECT_EQ(result.max_depth_reached, c.depth) << c.name;
    } catch (const ostrevan::core::exceptions::PreprocessError& error) {
      // Also catches an unexpected error: the expected text is then empty and cannot equal the
      // message.
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

TEST_F(ExpansionTest, ErrorsCarryTheirFigures) {
  // FAIL stops the test if no exception comes. An exception of another type passes the handler and
  // fails the test as well.
  try {
    expand("nested", {.max_nesting_depth = 0});
    FAIL();
  } catch (const pp::NestingDepthError& error) {
    EXPECT_EQ(error.depth(), 1);
    EXPECT_EQ(error.maximum(), 0);
  }
  try {
    expand("circular", {}, "self.cbl");
    FAIL();
  } catch (const pp::CircularReferenceError& error) {
    // The chain holds full paths after <main>, and the repeated member appears twice, at the place
    // where it was entered and where it was asked for again.
    EXPECT_EQ(error.chain(), (std::vector<std::string>{"<main>", cpy("circular", "SELF.cpy"),
                                                       cpy("circular", "SELF.cpy")}));
  }
  EXPECT_THROW(expand("missing"), pp::CopybookNotFoundError);
}

TEST_F(ExpansionTest, RepeatedMembersComeFromTheExpansionCache) {
  const CopybookExpansion result = expand("repeated");
  const std::string step = cpy("repeated", "STEP.cpy");
  // The list names a copybook once, however often it is copied.
  EXPECT_EQ(result.included_copybooks, (std::vector<std::string>{step}));
  // Read once without REPLACING and once with it: one lossy-decode warning per read.
  ASSERT_EQ(result.statistics.warnings.size(), 2u);
  EXPECT_EQ(result.statistics.warnings[0].text().rfind("Lossy decode of '" + step + "'", 0), 0u);
  EXPECT_EQ(result.statistics.warnings[0], result.statistics.warnings[1]);
  // Two reads of the decoded file and one cache hit of the expanded text.
  const auto decoded = static_cast<std::int64_t>(pp::read_file_with_encoding(step).size());
  // The reused text is 24 bytes long: five blanks, 18 characters of statement and the line end.
  // The leading blanks number five because the text is held without its sequence area.
  const std::int64_t expanded_size = std::string("     ADD 1 TO WS-COUNT.\n").size();
  // Text taken from the expansion cache still counts as processed, so the sum is the main source,
  // two decoded reads and the 24 bytes of the reused expansion.
  EXPECT_EQ(result.statistics.total_bytes_processed,
            static_cast<std::int64_t>(read(fixture("repeated/main.cbl")).size()) + 2 * decoded +
                expanded_size);
  EXPECT_NE(result.expanded_source.find("ADD 2 TO WS-COUNT."), std::string::npos);
  // Checked after the test's own call to read_file_with_encoding, so a further read of STEP.cpy
  // above this line may change the count.
  EXPECT_EQ(pp::get_file_cache_stats()["hits"], 1);
}

// A member that no folder holds is looked for once; each of its COPY statements is dropped with
// its own line.
TEST_F(ExpansionTest, RepeatedMissingMemberIsDroppedAtEachStatement) {
  const std::string source =
      "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n       COPY NOSUCH.\n"
      "       01  A PIC X.\n       COPY NOSUCH.\n";
  const CopybookExpansion result =
      pp::expand_copybooks(source, {fixture("missing") + "/cpy"}, {.skip_missing_copybooks = true});
  std::vector<std::string> dropped;
  for (const auto& warning : result.statistics.warnings) {
    if (warning.text().find("COPY dropped") != std::string::npos) dropped.push_back(warning.text());
  }
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].rfind("<main>:3: ", 0), 0u) << dropped[0];
  EXPECT_EQ(dropped[1].rfind("<main>:5: ", 0), 0u) << dropped[1];
  // Cutting at the first blank removes the "<main>:3:" or "<main>:5:" part, and the rest of the
  // two warnings must be identical.
  EXPECT_EQ(dropped[0].substr(dropped[0].find(' ')), dropped[1].substr(dropped[1].find(' ')));
  EXPECT_EQ(result.expanded_source.find("NOSUCH"), std::string::npos);
}

TEST_F(ExpansionTest, ReplacingIsAppliedToTheNamedCopybookOnly) {
  const CopybookExpansion result = expand("replacing");
  const std::string& out = result.expanded_source;
  // Pieces of the expected output, one or more per kind of replacement. The literal ':PFX:' must
  // survive, because replacing does not reach inside literals. The long name pushes its item past
  // the line limit, so the clause from COMP-3 on moves to a line of its own.
  for (const char* expected :
       {"01  WS-IN-REC.", "05  WS-IN-ID      PIC 9(6).", "VALUE ':PFX:'.",
        "05  WS-OUT-ID      PIC 9(4).", "05  NEW-CODE-X    PIC X(3) VALUE IS \"XYZ\".",
        "05  COUNT-Y       PIC 9(4) .", "IF FLG-WS-IN-ID-BAD", "MOVE DFHRED TO WS-IN-IDC OF MAPAO",
        "05  CUSTOMER-ACCOUNT-BALANCE-HISTORY-AMOUNT      PIC S9(7)V99\n"
        "           COMP-3 VALUE +0."}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  for (const auto line : text::splitlines(out))
    EXPECT_LE(text::codepoint_length(line), 72u) << line;

  // The outer REPLACING changes the record name in the copybook it names, while the :TAG: of the
  // nested copybook has to stay as written.
  const CopybookExpansion nested = expand("nested_replacing");
  EXPECT_NE(nested.expanded_source.find("01  CUST-REC."), std::string::npos);
  EXPECT_NE(nested.expanded_source.find("05  :TAG:-INNER"), std::string::npos);

  // A multi-word operand that matches only at its start must not block the other clauses at that
  // word; both replacements must appear.
  const CopybookExpansion partial = expand("replacing_partial");
  EXPECT_NE(partial.expanded_source.find("PIC X(3) VALUE \"XYZ\"."), std::string::npos);
  EXPECT_NE(partial.expanded_source.find("PIC 9(4) ."), std::string::npos);
}

TEST_F(ExpansionTest, ReindentationKeepsEmptyLinesAndTheFinalLineEnd) {
  // One copybook ends with a line end and the other does not, because the text after the COPY
  // statement, here its line end, is kept behind the inlined text.
  TempFolder folder;
  write(folder.path() / "C.cpy", "       01  C PIC X.\n");
  write(folder.path() / "D.cpy", "       01  D PIC X.");
  const std::vector<std::string> dirs = {folder.path().string()};
  struct Case {
    std::string source;
    std::string expected;
  };
  // COPY C yields the copybook's line end and then the statement's own, hence an empty line after
  // the item. COPY D yields just the statement's, and none when the source has none. CR and CR LF
  // come out as LF.
  const std::vector<Case> cases = {
      // An empty line stays empty, a line of blanks gets six more.
      {"       COPY C.\n\n         \n", "       01  C PIC X.\n\n\n         \n"},
      {"       COPY D.", "       01  D PIC X."},
      {"       COPY D.\n", "       01  D PIC X.\n"},
      {"       COPY C.\r", "       01  C PIC X.\n\n"},
      {"       COPY C.\r\n       MOVE 1 TO C.\r\n", "       01  C PIC X.\n\n       MOVE 1 TO C.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pp::expand_copybooks(c.source, dirs).expanded_source, c.expected) << c.source;
  }
}

TEST_F(ExpansionTest, SourceLocationMapGivesTheOriginOfEveryLine) {
  const CopybookExpansion result = expand("basic", {.preserve_source_locations = true});
  ASSERT_TRUE(result.source_location_map);
  const pp::SourceLocationMap& map = *result.source_location_map;
  const auto lines = text::splitlines(result.expanded_source);
  // There must be one origin per output line; otherwise the lookups below would be shifted.
  ASSERT_EQ(map.size(), lines.size());
  const std::map<std::string, pp::SourceLineOrigin> expected = {
      {"       IDENTIFICATION DIVISION.", {"<main>", 1}},
      {"       01  CUST-REC.", {cpy("basic", "CUSTREC.cpy"), 2}},
      {"           05  CUST-NAME     PIC X(30).", {cpy("basic", "CUSTREC.cpy"), 4}},
      {"       01  WS-MSG PIC X(20) VALUE 'COPY NOTREAD.'.", {"<main>", 7}},
      {"           MOVE 1 TO CUST-ID.", {cpy("basic", "PARA.cpy"), 2}},
      {"           STOP RUN.", {"<main>", 11}},
  };
  std::size_t found = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto it = expected.find(std::string(text::rstrip(lines[i])));
    if (it == expected.end()) continue;
    ++found;
    EXPECT_EQ(map.origin(i + 1), it->second) << lines[i];
  }
  // A line that never appears in the output is skipped silently in the loop, so this count is what
  // reveals it.
  EXPECT_EQ(found, expected.size());

  // Through REPLACING re-flow and the expansion cache.
  const CopybookExpansion replaced = expand("replacing", {.preserve_source_locations = true});
  const auto replaced_lines = text::splitlines(replaced.expanded_source);
  ASSERT_EQ(replaced.source_location_map->size(), replaced_lines.size());
  for (std::size_t i = 0; i < replaced_lines.size(); ++i) {
    if (replaced_lines[i].find("COMP-3 VALUE +0.") != std::string_view::npos) {
      EXPECT_EQ(replaced.source_location_map->origin(i + 1),
                (pp::SourceLineOrigin{cpy("replacing", "LONGNAME.cpy"), 2}));
    }
  }
}

TEST_F(ExpansionTest, ReadingInPlaceAndNormalizingFirstAgree) {
  // Level validation and tabs make the expansion normalize the main source first; otherwise it
  // reads the source in place.
  for (const char* name : {"basic", "replacing", "library", "repeated", "nested", "levels"}) {
    const CopybookExpansion in_place = expand(name, {.preserve_source_locations = true});
    const CopybookExpansion normalized =
        expand(name, {.preserve_source_locations = true, .validate_levels = true});
    EXPECT_EQ(in_place.expanded_source, normalized.expanded_source) << name;
    EXPECT_EQ(in_place.source_location_map->size(), normalized.source_location_map->size());
    for (std::size_t line = 1; line <= in_place.source_location_map->size(); ++line) {
      EXPECT_EQ(in_place.source_location_map->origin(line),
                normalized.source_location_map->origin(line))
          << name << " line " << line;
    }
  }
  TempFolder folder;
  write(folder.path() / "T.cpy", "       01  T PIC X.\n");
  // The tab forces the normalizing path without level validation. The number 000200 becomes
  // blanks, but TAG stays, since it stands in columns 24 to 26 and not in the identification area
  // after column 72.
  const std::string with_tab = "\tCOPY T.\n000200 01  U PIC X.    TAG\n";
  EXPECT_EQ(pp::expand_copybooks(with_tab, {folder.path().string()}).expanded_source,
            "       01  T PIC X.\n\n       01  U PIC X.    TAG\n");
}

TEST_F(ExpansionTest, LevelValidationUsesEachStatementsOwnPosition) {
  const CopybookExpansion result = expand("levels", {.validate_levels = true});
  // Exactly one warning is allowed: checking a copybook against the wrong preceding item could add
  // others or lose this one.
  ASSERT_EQ(result.statistics.warnings.size(), 1u);
  EXPECT_NE(result.statistics.warnings[0].text().find("subordinate to elementary item ITEM-B"),
            std::string::npos)
      << result.statistics.warnings[0].text();
}

TEST_F(ExpansionTest, WarningsArriveInExpansionOrder) {
  // In the first warning STOP is read as the member's name, and RUN then stands where the period
  // is expected. The statement stays unexpanded, and the expansion still goes on to ODD.cpy.
  const CopybookExpansion result = expand("warnings");
  EXPECT_EQ(pp::warning_texts(result.statistics.warnings),
            (std::vector<std::string>{
                "<main>:7: COPY STOP: expected a period, found 'RUN'; not expanded",
                cpy("warnings", "ODD.cpy") + ": control characters on line 2",
            }));
}

TEST_F(ExpansionTest, MainSourceDefinesReachCopybooksWhateverTheCallerPassed) {
  const std::map<std::string, std::string> none;
  const std::map<std::string, std::string> some = {{"MODE", "TEST"}};
  // Covers no map, an empty map and a map with MODE. The cast gives the null pointer the same type
  // as the two addresses, which the list needs to have one element type.
  for (const auto* symbols :
       {static_cast<const std::map<std::string, std::string>*>(nullptr), &none, &some}) {
    const CopybookExpansion result =
        expand("conditional", {.process_conditionals = true, .defined_symbols = symbols});
    EXPECT_NE(result.expanded_source.find("TRACE-ON"), std::string::npos);
    EXPECT_EQ(result.expanded_source.find("TRACE-OFF"), std::string::npos);
    // TEST-MODE may appear only for the map that defines MODE, so symbols from the caller work
    // next to those defined in the source.
    EXPECT_EQ(result.expanded_source.find("TEST-MODE") != std::string::npos, symbols == &some);
    EXPECT_TRUE(result.statistics.warnings.empty());
  }
  // The symbols defined by the main source must not leak into the caller's map.
  EXPECT_EQ(some, (std::map<std::string, std::string>{{"MODE", "TEST"}}));
  // Without the pass, directives stay text.
  EXPECT_NE(expand("conditional").expanded_source.find(">>IF TRACE DEFINED"), std::string::npos);
}

TEST_F(ExpansionTest, GivenResolverSuppliesTheLimitsAndDecoding) {
  // The resolver's values must win over the arguments. The fixture is three deep, so the limit of
  // 2 has to fail although the options allow 100, and the members are found although the folder
  // argument is /nowhere.
  const pp::PathResolver resolver(
      pp::CopybookSearchPath{.directories = {fixture("nested") + "/cpy"}, .max_nesting_depth = 2});
  EXPECT_THROW(pp::expand_copybooks(read(fixture("nested/main.cbl")), {"/nowhere"},
                                    {.max_nesting_depth = 100, .path_resolver = &resolver}),
               pp::NestingDepthError);
  // STEP.cpy has bytes that cannot be decoded. The resolver's strict policy turns them into an
  // error even though the options ask for replacement.
  const pp::PathResolver strict(pp::CopybookSearchPath{
      .directories = {fixture("repeated") + "/cpy"}, .encoding_errors = "strict"});
  EXPECT_THROW(pp::expand_copybooks(read(fixture("repeated/main.cbl")), {},
                                    {.path_resolver = &strict, .encoding_errors = "replace"}),
               pp::EncodingError);
  // A bad policy fails only when a copybook is read.
  EXPECT_THROW(expand("basic", {.encoding_errors = "ignore"}), pp::EncodingError);
}

TEST_F(ExpansionTest, EbcdicCopybookWithNewLineCharactersExpands) {
  // Code page 037 with the NL byte 0x15 as line end, as a binary transfer leaves it.
  std::map<char32_t, char> to_cp037;
  // Inverts the code page by decoding all 256 byte values one at a time. If two bytes give the
  // same character the first is kept, and a result that is not a single code point is passed over.
  for (int b = 0; b < 256; ++b) {
    const std::string decoded = ostrevan::core::charset::decode(
        std::string(1, static_cast<char>(b)), "cp037", ostrevan::core::charset::Errors::strict);
    const std::u32string cp = text::decode_utf8(decoded);
    if (cp.size() == 1 && !to_cp037.count(cp[0])) to_cp037[cp[0]] = static_cast<char>(b);
  }
  std::string ebcdic;
  for (const char c :
       std::string("      * EBCDIC\n       01  EBC-REC.\n           05  EBC-FLD  PIC X(4).\n")) {
    // Line ends are set to 0x15 directly and bypass the table. For other characters at() throws if
    // the code page has no byte for them, so a wrong sample text cannot go unnoticed.
    ebcdic += c == '\n' ? '\x15' : to_cp037.at(static_cast<char32_t>(c));
  }
  TempFolder folder;
  write(folder.path() / "EBC.cpy", ebcdic);
  const CopybookExpansion result =
      pp::expand_copybooks("       COPY EBC.\n", {folder.path().string()});
  // The comment line is gone, and the empty line at the end comes from the copybook's last line
  // end followed by that of the COPY statement. If 0x15 were not taken as a line end, the text
  // would stay one long line.
  EXPECT_EQ(result.expanded_source, "       01  EBC-REC.\n           05  EBC-FLD  PIC X(4).\n\n");
}

}  // namespace
