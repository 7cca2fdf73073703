/*
 * Checks how EXEC SQL INCLUDE blocks are found in COBOL text and what expansion and parsing then
 * make of them. The first tests build numbered source lines and check member names, insertion
 * offsets and source locations. The next ones run find_sql_includes against a reading of every
 * line, on generated texts and on the corpus, and demand the same blocks from both. The last ones
 * write one member file to a temporary folder, expand or parse a small program that includes it,
 * and look at the resulting text, warnings and tree.
 */
#include "ostrevan/preprocess/sql_include.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "preprocess/test_files.hpp"

namespace ostrevan::preprocess {
namespace {

using ::testing::HasSubstr;

// Reference-format lines: sequence number, indicator, program text.
std::string line(std::string_view text, char indicator = ' ') {
  // Six digits and the indicator make a prefix of 7 characters, so the indicator sits at index 6,
  // the indicator_position used for these lines.
  return "000100" + std::string(1, indicator) + std::string(text) + "\n";
}

// The byte offset where line `number` (from 1) of `text` begins.
std::size_t start_of_line(const std::string& text, int number) {
  std::size_t at = 0;
  // Each step passes one newline: for "ab\ncd\n" and number 2 the result is 3. The text must hold
  // at least number - 1 newlines, because npos + 1 wraps to 0 and the search would start over from
  // the beginning.
  for (int n = 1; n < number; ++n)
    at = text.find('\n', at) + 1;
  return at;
}

TEST(FindSqlIncludes, BlocksOnOneOrSeveralLinesAndNothingInCommentsOrLiterals) {
  const std::string text = line("       EXEC SQL INCLUDE DCLTRTYP END-EXEC") +            // 1
                           line("       EXEC SQL") +                                      // 2
                           line("            INCLUDE SQLCA") +                            // 3
                           line("       END-EXEC.") +                                     // 4
                           line(" EXEC SQL INCLUDE COMMENTED END-EXEC", '*') +            // 5
                           line("       MOVE 'EXEC SQL INCLUDE QUOTED END-EXEC' TO X") +  // 6
                           line("       EXEC SQL INCLUDE A B END-EXEC") +                 // 7
                           line("       exec sql include dcllower end-exec *> note") +    // 8
                           line("       EXEC SQL SELECT 1 INTO :X FROM T END-EXEC");      // 9
  const auto found = find_sql_includes(text, "prog.cbl", {.indicator_position = 6});
  // A wrong count has to end the test here, since the checks below index found[0] to found[2].
  ASSERT_EQ(found.size(), 3u);
  std::vector<std::string> members;
  for (const auto& statement : found)
    members.push_back(statement.member_name);
  // The keywords match in either case, but the member name keeps the spelling of the source, as
  // dcllower shows.
  EXPECT_EQ(members, (std::vector<std::string>{"DCLTRTYP", "SQLCA", "dcllower"}));
  // Each member goes in at the start of the line after END-EXEC; the block itself stays.
  EXPECT_EQ(found[0].start_index, start_of_line(text, 2));
  // Equal start and end make an empty range, so the member is inserted and no source text is
  // replaced.
  EXPECT_EQ(found[0].end_index, found[0].start_index);
  EXPECT_EQ(found[1].start_index, start_of_line(text, 5));
  EXPECT_EQ(found[2].start_index, start_of_line(text, 9));
  ASSERT_TRUE(found[1].source_location);
  EXPECT_EQ(found[1].source_location->file, "prog.cbl");
  EXPECT_EQ(found[1].source_location->line, 2);
  // Columns count from 1: six digits, the indicator and seven blanks are 14 characters, so EXEC
  // begins in column 15.
  EXPECT_EQ(found[1].source_location->column, 15);
  EXPECT_EQ(found[2].source_location->line, 8);
}

TEST(FindSqlIncludes, NormalizedTextCountsLinesThroughTheGivenNumbers) {
  const std::string text = " MOVE 1 TO X\n EXEC SQL INCLUDE DCL1 END-EXEC\n";
  // One number for each physical line of the text. The block is on the second line, so it is
  // reported at 42 and not at 2. The options hold only a pointer, so the vector has to outlive the
  // call.
  const std::vector<std::int64_t> numbers = {40, 42};
  const auto found =
      find_sql_includes(text, "copy.cpy", {.indicator_position = 0, .line_numbers = &numbers});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].source_location->line, 42);
  // The block is on the last line, so "the line after" is the end of the text, a valid place to
  // insert.
  EXPECT_EQ(found[0].start_index, text.size());
}

std::string where(const CopyStatement& statement) {
  // A missing location gets a text of its own, so two statements without one compare equal and
  // nothing empty is dereferenced.
  if (!statement.source_location) return "-";
  return statement.source_location->file + ":" + std::to_string(statement.source_location->line) +
         ":" + std::to_string(statement.source_location->column);
}

// Compares count, names, insertion offsets and locations of the two readings. The label goes into
// each failure message, because the callers run this over many inputs.
void expect_as_every_line_reads(const std::string& text, const CopyLexerOptions& options,
                                const std::string& label) {
  const auto skipping = find_sql_includes(text, "f", options);
  const auto every_line = detail::find_sql_includes_in_every_line(text, "f", options);
  // The loop indexes both results with one counter, so unequal sizes must stop here. A failing
  // ASSERT leaves only this helper; the calling test goes on with its next input.
  ASSERT_EQ(skipping.size(), every_line.size()) << label;
  for (std::size_t i = 0; i < skipping.size(); ++i) {
    EXPECT_EQ(skipping[i].member_name, every_line[i].member_name) << label;
    EXPECT_EQ(skipping[i].start_index, every_line[i].start_index) << label;
    EXPECT_EQ(where(skipping[i]), where(every_line[i])) << label;
  }
}

// Only the lines about each INCLUDE are read; the blocks found are those of a reading of every
// line, also where the words of a block lie lines apart, behind comment lines or runs of
// words that no period ends, and with every kind of line end.
TEST(FindSqlIncludes, ReadingAboutEachIncludeFindsWhatReadingEveryLineFinds) {
  // The pieces are fragments that form a block only in some orders: "EXEC SQL", then "INCLUDE
  // SQLCA", then "END-EXEC." is one complete block over three lines. The last three pieces end in
  // CR LF, a lone CR and the UTF-8 form of NEL instead of LF.
  const std::vector<std::string> pieces = {
      line("       MOVE A TO B."),
      line("       EXEC SQL"),
      line("       EXEC SQL INCLUDE"),
      line("            INCLUDE SQLCA"),
      line("       END-EXEC."),
      line("       SQLCA END-EXEC"),
      line("       INCLUDE MEMBER END-EXEC"),
      line(" EXEC SQL INCLUDE COMMENTED END-EXEC", '*'),
      line(" COMMENT", '*'),
      line(" ONE", '*') + line(" TWO", '*') + line(" THREE", '*') + line(" FOUR", '*'),
      line(""),
      line("       NO PERIOD HERE"),
      line("       EXEC SQL INCLUDE EXEC SQL INCLUDE TWICE END-EXEC"),
      line("       DISPLAY 'INCLUDE' EXEC SQL INCLUDE AFTERQUOTE END-EXEC"),
      line("       EXEC SQL INCLUDE A END-EXEC EXEC SQL INCLUDE"),
      line("       B END-EXEC *> INCLUDE"),
      "000100 EXEC SQL INCLUDE CRLF END-EXEC\r\n",
      "000100 EXEC SQL\r",
      "000100 INCLUDE NEL END-EXEC\xC2\x85",
  };
  // Every sequence of up to three pieces.
  std::vector<std::size_t> choice;
  // A lambda cannot name itself, so it receives itself as self to recurse. The text is checked
  // before going deeper, which covers the empty text and the shorter sequences too. With 19 pieces
  // that is 1 + 19 + 361 + 6859 = 7240 texts.
  const auto each = [&](auto& self, std::size_t depth) -> void {
    std::string text;
    for (const std::size_t piece : choice)
      text += pieces[piece];
    // Each text is read with three indicator positions, though the pieces are laid out for 6. The
    // readings must agree even where the position does not fit the text.
    for (const int indicator : {6, 0, -1})
      expect_as_every_line_reads(text, {.indicator_position = indicator}, text);
    if (depth == 3) return;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
      choice.push_back(piece);
      self(self, depth + 1);
      // Taking the piece off again restores choice for the next sibling; without it the sequences
      // would grow past three pieces.
      choice.pop_back();
    }
  };
  each(each, 0);
}

// Covers each regular file below the folder, not only programs, since only the agreement of the
// two readings matters here.
TEST(FindSqlIncludes, CorpusProgramsReadAboutEachIncludeAsReadInEveryLine) {
  const std::filesystem::path app = std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  if (!std::filesystem::exists(app)) GTEST_SKIP() << "corpus not present";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app)) {
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps the line ends as they are on disk, so the offsets refer to the real bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    expect_as_every_line_reads(text, {.indicator_position = 6}, entry.path().string());
  }
}

class SqlIncludeExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache outlives a single test, so it is emptied before this test's member is written.
    clear_file_cache();
    // The member holds both a table declaration and the matching record, so one include adds two
    // entries to WORKING-STORAGE.
    folder_.write("DCLCUST.dcl", line("       EXEC SQL DECLARE CUST TABLE") +
                                     line("       ( CUST_ID INTEGER NOT NULL,") +
                                     line("         CUST_NM CHAR(30) ) END-EXEC.") +
                                     line("       01  DCLCUST.") +
                                     line("           10 CUST-ID   PIC S9(9) COMP.") +
                                     line("           10 CUST-NM   PIC X(30)."));
  }

  // SQLCA has no file in the folder and DCLCUST has one, so a single program shows both the failed
  // and the successful lookup. WS-X comes after them to mark where the inserted text must end.
  std::string program() const {
    return line("       IDENTIFICATION DIVISION.") + line("       PROGRAM-ID. P.") +
           line("       DATA DIVISION.") + line("       WORKING-STORAGE SECTION.") +
           line("           EXEC SQL INCLUDE SQLCA END-EXEC.") +
           line("           EXEC SQL INCLUDE DCLCUST END-EXEC.") + line("       01  WS-X PIC X.") +
           line("       PROCEDURE DIVISION.") +
           line("           EXEC SQL SELECT CUST_NM INTO :CUST-NM FROM CUST") +
           line("                    WHERE CUST_ID = :CUST-ID END-EXEC") +
           line("           GOBACK.");
  }

  // Inside ostrevan::preprocess the plain name testing means ostrevan::preprocess::testing, which
  // is why GoogleTest's own names are written with a leading ::.
  testing::TempFolder folder_;
};

TEST_F(SqlIncludeExpansion, FoundMembersFollowTheirBlockAndMissingOnesWarn) {
  const CopybookExpansion expansion = expand_copybooks(program(), {folder_.path().string()});
  const std::string& text = expansion.expanded_source;
  const std::size_t include = text.find("EXEC SQL INCLUDE DCLCUST END-EXEC.");
  const std::size_t declare = text.find("EXEC SQL DECLARE CUST TABLE");
  ASSERT_NE(include, std::string::npos);
  // npos is the largest size_t, so a missing DECLARE would pass the order check below if it were
  // not ruled out here.
  ASSERT_NE(declare, std::string::npos);
  EXPECT_LT(include, declare);
  EXPECT_LT(declare, text.find("01  WS-X"));
  EXPECT_NE(text.find("EXEC SQL INCLUDE SQLCA END-EXEC."), std::string::npos);
  // Only the member that was found is listed; SQLCA shows up as the single warning instead.
  ASSERT_EQ(expansion.included_copybooks.size(), 1u);
  EXPECT_THAT(expansion.included_copybooks[0], HasSubstr("DCLCUST.dcl"));
  ASSERT_EQ(expansion.statistics.warnings.size(), 1u);
  EXPECT_THAT(expansion.statistics.warnings[0].text(), HasSubstr("EXEC SQL INCLUDE SQLCA"));
  EXPECT_THAT(expansion.statistics.warnings[0].text(), HasSubstr("left unexpanded"));
}

TEST_F(SqlIncludeExpansion, TheIncludedTableArrivesInTheTree) {
  const ParseResult result =
      parse_cobol_with_expansion(program(), "p.cbl", {folder_.path().string()});
  const auto* data =
      dynamic_cast<const models::CobolDataDivision*>(result.program->data_division.get());
  ASSERT_NE(data, nullptr);
  std::vector<std::string> kinds;
  for (const auto& child : data->working_storage_section->children) {
    const auto* item = dynamic_cast<const models::CobolDataItem*>(child.get());
    // Data items are listed by name and other nodes by class name, so one list shows both the
    // kinds and their order.
    kinds.emplace_back(item != nullptr ? item->name.value_or("") : child->class_name());
  }
  // Both INCLUDE blocks stay as statements, and the entries from DCLCUST follow the second one,
  // ahead of WS-X. The declaration is therefore child 2, which the cast below relies on.
  EXPECT_EQ(kinds, (std::vector<std::string>{"ExecSQLStatement", "ExecSQLStatement",
                                             "DeclareTableStatement", "DCLCUST", "WS-X"}));
  const auto table = std::dynamic_pointer_cast<models::DeclareTableStatement>(
      data->working_storage_section->children[2]);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->table_name, "CUST");
  ASSERT_EQ(table->columns.size(), 2u);
  // Column 1 is CUST_NM, declared CHAR(30); the record in the same member gives CUST-NM the same
  // picture.
  EXPECT_EQ(table->columns[1].cobol_picture, "X(30)");
}

}  // namespace
}  // namespace ostrevan::preprocess
