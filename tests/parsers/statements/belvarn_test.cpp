/*
 * Feeds short SORT and MERGE statements to the parser and compares the resulting nodes with
 * expected values. Each table row holds the source text next to the expected fields; a loop builds
 * a StatementFixture from the row, parses the statement as the wanted node type, then reads the
 * node, the tokens left over and the host's warnings. The fixture holds the stream and the
 * warnings, so it is made anew per row, and rest() is read after the parse to show where the
 * parser stopped. Separate tests cover the MERGE node's run-time type and line-leading names that
 * may be paragraph headers.
 */
#include "ostrevan/parsers/statements/belvarn.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ostrevan/models/statements.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::MergeStatement;
using models::SortKey;
using models::SortStatement;
using test_support::StatementFixture;
using Names = std::vector<std::string>;
using Keys = std::vector<SortKey>;

// Joins a procedure name and its THRU name, so one comparison covers both and a failure shows the
// pair. An absent name is nullopt, which is not equal to an empty string.
struct Range {
  std::optional<std::string> name;
  std::optional<std::string> thru;
  friend bool operator==(const Range&, const Range&) = default;
};

void PrintTo(const Range& range, std::ostream* os) {
  *os << range.name.value_or("<none>") << " THRU " << range.thru.value_or("<none>");
}

// Designated initializers must follow the declaration order, so reordering fields breaks the rows.
// Fields a row leaves out take the defaults below and are still compared: a row without
// .giving_files demands an empty list.
struct SortCase {
  std::string label;
  std::string source;
  std::optional<std::string> file;
  // Holds one entry per key, with the direction repeated: 'ASCENDING KEY K1 K2' gives two entries.
  // The direction is upper case even when written 'ascending', while the key name keeps its
  // spelling.
  Keys keys;
  bool duplicates = false;
  std::optional<std::string> collating = {};
  Names using_files = {};
  Names giving_files = {};
  Range input = {};
  Range output = {};
  // Left-over tokens joined by spaces, with literals unquoted, so DISPLAY 'X' reads as DISPLAY X.
  // When it is empty, the parser has consumed the statement's own period too.
  std::string rest = "";
  core::SourceFormat format = core::SourceFormat::free;
};

TEST(SortStatementParser, StatementForms) {
  // Words are taken by position, not by meaning. In 'COLLATING USING F.' the word USING becomes
  // the alphabet name, so F belongs to no clause, is dropped, and using_files stays empty. Keys
  // count only before the first other clause: 'WITH DUPLICATES ON ASCENDING KEY A' sets the flag
  // but leaves keys empty.
  const std::vector<SortCase> cases = {
      {.label = "SORT directly followed by a period", .source = "SORT.", .file = {}, .keys = {}},
      {.label = "key groups, USING and GIVING",
       .source = "SORT SORT-WORK ON ASCENDING KEY K1 K2 DESCENDING KEY K3 USING IN-FILE GIVING "
                 "OUT-FILE.",
       .file = "SORT-WORK",
       .keys = {{"K1", "ASCENDING"}, {"K2", "ASCENDING"}, {"K3", "DESCENDING"}},
       .using_files = {"IN-FILE"},
       .giving_files = {"OUT-FILE"}},
      {.label = "ON before every group; direction words in any case",
       .source = "sort w on ascending key a on descending key b.",
       .file = "w",
       .keys = {{"a", "ASCENDING"}, {"b", "DESCENDING"}}},
      {.label = "commas between keys and files are separators",
       .source = "SORT W ON ASCENDING KEY A, B USING F1, F2 F3 GIVING G1, G2.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}, {"B", "ASCENDING"}},
       .using_files = {"F1", "F2", "F3"},
       .giving_files = {"G1", "G2"}},
      {.label = "the word after the verb is the file name, even a keyword",
       .source = "SORT ON ASCENDING KEY A.",
       .file = "ON",
       .keys = {{"A", "ASCENDING"}}},
      {.label = "a literal ends the keys and is dropped",
       .source = "SORT W ON ASCENDING KEY A 'LIT' USING F.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F"}},
      {.label = "WITH DUPLICATES IN ORDER",
       .source = "SORT W ON ASCENDING KEY A WITH DUPLICATES IN ORDER USING F GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .duplicates = true,
       .using_files = {"F"},
       .giving_files = {"G"}},
      {.label = "WITH DUPLICATES ORDER",
       .source = "SORT W ON ASCENDING KEY A WITH DUPLICATES ORDER.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .duplicates = true},
      {.label = "DUPLICATES without WITH is dropped",
       .source = "SORT W ON ASCENDING KEY A DUPLICATES IN ORDER USING F.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F"}},
      {.label = "a key phrase after another clause adds no key",
       .source = "SORT W WITH DUPLICATES ON ASCENDING KEY A.",
       .file = "W",
       .keys = {},
       .duplicates = true},
      {.label = "COLLATING SEQUENCE IS alphabet",
       .source = "SORT W ON ASCENDING KEY A COLLATING SEQUENCE IS Ebcdic-Seq USING F GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .collating = "Ebcdic-Seq",
       .using_files = {"F"},
       .giving_files = {"G"}},
      {.label = "COLLATING SEQUENCE before the period records nothing",
       .source = "SORT W ON ASCENDING KEY A COLLATING SEQUENCE.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}}},
      {.label = "COLLATING takes the next word whatever it is",
       .source = "SORT W ON ASCENDING KEY A COLLATING USING F.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .collating = "USING"},
      {.label = "INPUT and OUTPUT procedures with THRU and THROUGH",
       .source = "SORT W ON ASCENDING KEY A INPUT PROCEDURE IS P1 THRU P2 OUTPUT PROCEDURE P3 "
                 "THROUGH P4.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .input = {"P1", "P2"},
       .output = {"P3", "P4"}},
      {.label = "a procedure without THRU",
       .source = "SORT W ON DESCENDING KEY A INPUT PROCEDURE P1 GIVING G.",
       .file = "W",
       .keys = {{"A", "DESCENDING"}},
       .giving_files = {"G"},
       .input = {"P1", {}}},
      {.label = "THRU before the period gives no THRU name",
       .source = "SORT W ON ASCENDING KEY A USING F OUTPUT PROCEDURE P3 THRU.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F"},
       .output = {"P3", {}}},
      {.label = "a literal procedure name records nothing",
       .source = "SORT W ON ASCENDING KEY A INPUT PROCEDURE IS 'LIT' USING F.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F"}},
      {.label = "literal file names",
       .source = "SORT W ON ASCENDING KEY A USING 'IN.DAT' GIVING 'OUT.DAT'.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"IN.DAT"},
       .giving_files = {"OUT.DAT"}},
      {.label = "the next verb ends a statement without a period",
       .source = "SORT W ON ASCENDING KEY A USING F GIVING G DISPLAY 'X'",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F"},
       .giving_files = {"G"},
       .rest = "DISPLAY X"},
      {.label = "the stream ends inside the statement",
       .source = "SORT W ON ASCENDING KEY",
       .file = "W",
       .keys = {}},
      {.label = "fixed-format sort with procedures",
       .source = "           SORT SORT-FILE\n"
                 "                ON ASCENDING KEY SR-ACCT-ID\n"
                 "                   DESCENDING KEY SR-TRAN-DATE\n"
                 "                WITH DUPLICATES IN ORDER\n"
                 "                INPUT PROCEDURE IS 1000-SELECT THRU 1000-EXIT\n"
                 "                OUTPUT PROCEDURE IS 2000-REPORT.\n"
                 "           STOP RUN.\n",
       .file = "SORT-FILE",
       .keys = {{"SR-ACCT-ID", "ASCENDING"}, {"SR-TRAN-DATE", "DESCENDING"}},
       .duplicates = true,
       .input = {"1000-SELECT", "1000-EXIT"},
       .output = {"2000-REPORT", {}},
       .rest = "STOP RUN .",
       .format = core::SourceFormat::fixed},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source, {.format = c.format});
    auto stmt = fixture.parse<SortStatement>();
    // A fatal check, because the lines below dereference stmt. It leaves the whole test function,
    // so the rows after a failing one do not run.
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->file_name, c.file);
    EXPECT_EQ(stmt->keys, c.keys);
    EXPECT_EQ(stmt->duplicates_in_order, c.duplicates);
    EXPECT_EQ(stmt->collating_sequence, c.collating);
    EXPECT_EQ(stmt->using_files, c.using_files);
    EXPECT_EQ(stmt->giving_files, c.giving_files);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the comma inside Range{...}.
    EXPECT_EQ((Range{stmt->input_procedure, stmt->input_procedure_thru}), c.input);
    EXPECT_EQ((Range{stmt->output_procedure, stmt->output_procedure_thru}), c.output);
    EXPECT_EQ(fixture.rest(), c.rest);
    // Holds for the rows with dropped words as well: skipping a literal or a stray DUPLICATES is
    // silent.
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
}

// Has no duplicates flag and no input range, unlike the SORT rows, because MERGE drops the words
// of those clauses instead of recording them.
struct MergeCase {
  std::string label;
  std::string source;
  std::optional<std::string> file;
  Keys keys;
  std::optional<std::string> collating = {};
  Names using_files = {};
  Names giving_files = {};
  Range output = {};
  std::string rest = "";
};

TEST(MergeStatementParser, StatementForms) {
  // Repeated clauses behave differently by kind. With 'COLLATING SEQUENCE S1 USING F1 COLLATING
  // SEQUENCE IS S2 USING F2' the single alphabet name is overwritten and ends as S2, while the
  // file list grows to F1, F2. Dropped words do not end the statement: after 'INPUT PROCEDURE IS
  // P1 THRU P2' the USING and GIVING lists are still read.
  const std::vector<MergeCase> cases = {
      {.label = "MERGE directly followed by a period", .source = "MERGE.", .file = {}, .keys = {}},
      {.label = "keys, USING and GIVING",
       .source = "MERGE MERGE-WORK ON ASCENDING KEY K1 USING IN-A IN-B GIVING OUT-FILE.",
       .file = "MERGE-WORK",
       .keys = {{"K1", "ASCENDING"}},
       .using_files = {"IN-A", "IN-B"},
       .giving_files = {"OUT-FILE"}},
      {.label = "key groups and an output procedure",
       .source = "MERGE W ON DESCENDING KEY K1 K2 ASCENDING K3 USING A, B OUTPUT PROCEDURE IS P1 "
                 "THRU P2.",
       .file = "W",
       .keys = {{"K1", "DESCENDING"}, {"K2", "DESCENDING"}, {"K3", "ASCENDING"}},
       .using_files = {"A", "B"},
       .output = {"P1", "P2"}},
      {.label = "WITH DUPLICATES is dropped word by word",
       .source = "MERGE W ON ASCENDING KEY A WITH DUPLICATES IN ORDER USING F1 F2 GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F1", "F2"},
       .giving_files = {"G"}},
      {.label = "INPUT PROCEDURE is dropped word by word",
       .source = "MERGE W ON ASCENDING KEY A INPUT PROCEDURE IS P1 THRU P2 USING F1 F2 GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F1", "F2"},
       .giving_files = {"G"}},
      {.label = "COLLATING takes USING; the files after it are dropped",
       .source = "MERGE W ON ASCENDING KEY A COLLATING USING F1 F2 GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .collating = "USING",
       .giving_files = {"G"}},
      {.label = "a second COLLATING replaces the first; USING lists add up",
       .source = "MERGE W ON ASCENDING KEY A COLLATING SEQUENCE S1 USING F1 COLLATING SEQUENCE IS "
                 "S2 USING F2 GIVING G OUTPUT PROCEDURE P9.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .collating = "S2",
       .using_files = {"F1", "F2"},
       .giving_files = {"G"},
       .output = {"P9", {}}},
      {.label = "a key phrase after another clause adds no key",
       .source = "MERGE W ON ASCENDING KEY A USING A1 B1 ON DESCENDING KEY K2 GIVING G.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"A1", "B1"},
       .giving_files = {"G"}},
      {.label = "OUTPUT before the period records nothing",
       .source = "MERGE W ON ASCENDING KEY A USING F1 F2 OUTPUT.",
       .file = "W",
       .keys = {{"A", "ASCENDING"}},
       .using_files = {"F1", "F2"}},
      {.label = "MERGE at the end of the stream", .source = "MERGE", .file = {}, .keys = {}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    auto stmt = fixture.parse<MergeStatement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->file_name, c.file);
    EXPECT_EQ(stmt->keys, c.keys);
    EXPECT_EQ(stmt->collating_sequence, c.collating);
    EXPECT_EQ(stmt->using_files, c.using_files);
    EXPECT_EQ(stmt->giving_files, c.giving_files);
    EXPECT_EQ((Range{stmt->output_procedure, stmt->output_procedure_thru}), c.output);
    EXPECT_EQ(fixture.rest(), c.rest);
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
}

TEST(MergeStatementParser, IsNotASort) {
  StatementFixture fixture("MERGE W ON ASCENDING KEY A USING F1 F2 GIVING G.");
  // Held as the base pointer so that the checks below look at the run-time type and not at the
  // static one.
  models::NodePtr node = fixture.parse<MergeStatement>();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->class_name(), "MergeStatement");
  // Code that looks for sorts by casting to SortStatement must not pick up merges, so
  // MergeStatement may not be derived from it.
  EXPECT_EQ(std::dynamic_pointer_cast<SortStatement>(node), nullptr);
}

// A statement that runs into the next paragraph's header leaves it in the stream, with one
// warning however many of the statement's loops stop at it.
TEST(SortAndMergeStatementParsers, ParagraphHeaderIsWarnedOnceAndLeftInTheStream) {
  struct HeaderCase {
    std::string label;
    std::string source;
  };
  const std::vector<HeaderCase> cases = {
      {"SORT: file list stops first",
       "SORT W ON ASCENDING KEY K1 USING IN-FILE GIVING OUT-FILE\nNEXT-PARA.\n    DISPLAY 'X'."},
      {"SORT: key list stops first", "SORT W ON ASCENDING KEY K1\nNEXT-PARA.\n    DISPLAY 'X'."},
      {"SORT: clause loop stops first",
       "SORT W ON ASCENDING KEY K1 WITH DUPLICATES\nNEXT-PARA.\n    DISPLAY 'X'."},
      {"MERGE: file list stops first",
       "MERGE W ON ASCENDING KEY K1 USING F1 F2 GIVING OUT-FILE\nNEXT-PARA.\n    DISPLAY 'X'."},
      {"MERGE: dropped words stop at the header",
       "MERGE W ON ASCENDING KEY K1 USING F1 F2 INPUT PROCEDURE\nNEXT-PARA.\n    DISPLAY 'X'."},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    StatementFixture fixture(c.source);
    // Parsed as the common base type because the table mixes SORT and MERGE.
    ASSERT_NE(fixture.parse<models::Statement>(), nullptr);
    EXPECT_EQ(fixture.rest(), "NEXT-PARA . DISPLAY X .");
    // ElementsAre with a single matcher also fixes the count: a second warning, raised when an
    // outer loop meets the same header again, would fail here.
    EXPECT_THAT(fixture.host.warnings,
                ::testing::ElementsAre(::testing::HasSubstr("'NEXT-PARA' at line 2")));
  }
}

TEST(SortStatementParser, KnownDataNameOnItsOwnLineIsNoHeader) {
  StatementFixture fixture("SORT W ON ASCENDING KEY K1 USING IN-FILE GIVING\nOUT-FILE.",
                           {.known_data_names = {"OUT-FILE"}});
  auto stmt = fixture.parse<SortStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->giving_files, Names{"OUT-FILE"});
  EXPECT_EQ(fixture.rest(), "");
  EXPECT_TRUE(fixture.host.warnings.empty());
}

}  // namespace
}  // namespace ostrevan
