/*
 * Compares the CSV reader and row formatter with tables of literal results. Reading cases live in
 * fixture files, where line endings, a byte order mark and a missing final newline exist as real
 * bytes. Writing cases are built in memory and compared down to the closing CRLF.
 */
#include "ostrevan/analysis/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.hpp"

namespace {

namespace csv = ostrevan::analysis::csv;
using Rows = std::vector<csv::Row>;

struct DialectCase {
  const char* file;
  // An empty line in the file is expected as a row with no cells, {}, not as a row with one empty
  // cell.
  Rows rows;
};

// Each expectation is what Python's csv.reader gives for the file opened in text mode.
const DialectCase kDialectCases[] = {
    {"quoted_commas.csv", {{"id", "qualifiers"}, {"OPEN-A", "AT END, INVALID KEY"}}},
    {"doubled_quotes.csv", {{"a", "b"}, {"say \"hi\"", "x"}}},
    {"embedded_newline_crlf.csv", {{"a", "b"}, {"line1\nline2", "x"}}},
    {"bom.csv", {{"\xef\xbb\xbfid", "verb"}, {"X", "OPEN"}}},
    {"cr_only.csv", {{"a", "b"}, {"1", "2"}}},
    {"short_and_long_rows.csv", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
    {"empty_lines.csv", {{"a"}, {}, {"1"}, {"", ""}, {}, {}}},
    {"quote_inside_cell.csv", {{"a", "b"}, {"qz", "ab\"c"}}},
    {"unterminated_quote.csv", {{"a"}, {"open\nnever closed"}}},
    {"no_final_newline.csv", {{"a", "b"}, {"1", "2"}}},
    {"empty_header.csv", {{}, {"x", "y"}}},
    {"blanks_kept.csv", {{" a ", " b"}, {"  1", "2  "}}},
};

TEST(CsvDialect, FixtureFilesReadAsPythonReadsThem) {
  for (const DialectCase& c : kDialectCases) {
    const std::string text = ostrevan::test_support::read_file(std::string(OSTREVAN_FIXTURES_DIR) +
                                                               "/tessabrin/csv/" + c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    EXPECT_EQ(csv::read_rows(text), c.rows) << c.file;
  }
}

TEST(CsvDialect, EmptyTextHasNoRows) {
  EXPECT_TRUE(csv::read_rows("").empty());
}

TEST(CsvDialect, RowsAreFormattedAsPythonWritesThem) {
  // A lone empty cell is quoted, because a bare line end would read back as a row without cells;
  // two empty cells need only their comma.
  const struct {
    csv::Row cells;
    const char* text;
  } cases[] = {
      {{"a", "b"}, "a,b\r\n"},
      {{""}, "\"\"\r\n"},
      {{"", ""}, ",\r\n"},
      {{"a,b", "q\"x", "l\nm", "r\rn"}, "\"a,b\",\"q\"\"x\",\"l\nm\",\"r\rn\"\r\n"},
      {{" s ", ""}, " s ,\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv::format_row(c.cells), c.text);
  }
}

}  // namespace
