/*
 * Parses OPEN statements from short source texts and checks the IOOpenStatement that comes out,
 * together with what the parser leaves unread and what it warns about. Each test gives a
 * StatementFixture the source, calls parse, and only then looks at rest() or the host's warnings,
 * since these show where reading stopped. Most inputs are rows of one table; opened_files folds
 * the statement's parallel vectors into OpenedFile values, so that a row compares names, modes and
 * options in one step. Separate tests cover the statement's location and a paragraph header after
 * the file list.
 */
#include "ostrevan/parsers/statements/zenthor.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ostrevan/models/statements.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using models::IOOpenStatement;
using test_support::StatementFixture;

// Gathers what the statement keeps at one index of three vectors. An empty mode means that no mode
// word came before the file.
struct OpenedFile {
  std::string name;
  std::optional<std::string> mode;
  // The default lets a row leave the options out, as {"IN-FILE", "INPUT"} does.
  std::vector<std::string> options = {};
  // EXPECT_EQ on two vectors of files needs this; the order of the options counts.
  friend bool operator==(const OpenedFile&, const OpenedFile&) = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of OpenedFile. A locked file prints as "TAPE-D [OUTPUT] LOCK".
void PrintTo(const OpenedFile& file, std::ostream* os) {
  *os << file.name << " [" << file.mode.value_or("<none>") << "]";
  for (const auto& option : file.options)
    *os << " " << option;
}

std::vector<OpenedFile> opened_files(const IOOpenStatement& stmt) {
  std::vector<OpenedFile> out;
  // The names set the length; at() throws if a name has no mode or options entry, where [] would
  // read past the end.
  for (std::size_t i = 0; i < stmt.file_names.size(); ++i)
    out.push_back({stmt.file_names[i], stmt.file_modes.at(i), stmt.file_options.at(i)});
  return out;
}

// Rows use designated initializers, which must follow the order of these fields.
struct OpenCase {
  std::string label;
  std::string source;
  // Empty when a file comes before any mode word: OPEN F1 INPUT F2 expects no mode here, although
  // F2 itself is opened as INPUT.
  std::optional<std::string> open_mode;
  std::vector<OpenedFile> files;
  bool reposition = false;
  // Unread tokens joined by single spaces, literals without their quotes. The empty default also
  // requires that the closing period was consumed.
  std::string rest = "";
  core::SourceFormat format = core::SourceFormat::free;
};

TEST(OpenStatementParser, StatementForms) {
  // A mode holds until the next mode word, so INPUT A B OUTPUT C gives INPUT to both A and B.
  // REPOSITION sets a flag on the whole statement, while REVERSED, NO REWIND and LOCK go to the
  // file just before them, stored without WITH.
  const std::vector<OpenCase> cases = {
      {.label = "one file",
       .source = "OPEN INPUT IN-FILE.",
       .open_mode = "INPUT",
       .files = {{"IN-FILE", "INPUT"}}},
      {.label = "every mode, several files; open_mode is the first mode",
       .source = "OPEN INPUT A B OUTPUT C EXTEND D I-O E.",
       .open_mode = "INPUT",
       .files = {{"A", "INPUT"}, {"B", "INPUT"}, {"C", "OUTPUT"}, {"D", "EXTEND"}, {"E", "I-O"}}},
      {.label = "lower case: the mode is upper-cased, the file kept as written",
       .source = "open i-o master-file.",
       .open_mode = "I-O",
       .files = {{"master-file", "I-O"}}},
      {.label = "WITH REPOSITION at the end",
       .source = "OPEN I-O F1 WITH REPOSITION.",
       .open_mode = "I-O",
       .files = {{"F1", "I-O"}},
       .reposition = true},
      {.label = "REPOSITION without WITH",
       .source = "OPEN I-O F1 REPOSITION F2.",
       .open_mode = "I-O",
       .files = {{"F1", "I-O"}, {"F2", "I-O"}},
       .reposition = true},
      {.label = "WITH REPOSITION keeps the file that follows",
       .source = "OPEN I-O F1 WITH REPOSITION F2.",
       .open_mode = "I-O",
       .files = {{"F1", "I-O"}, {"F2", "I-O"}},
       .reposition = true},
      {.label = "a file before any mode word",
       .source = "OPEN F1 INPUT F2.",
       .open_mode = {},
       .files = {{"F1", {}}, {"F2", "INPUT"}}},
      {.label = "a mode without files", .source = "OPEN INPUT.", .open_mode = "INPUT", .files = {}},
      {.label = "OPEN directly followed by a period",
       .source = "OPEN.",
       .open_mode = {},
       .files = {}},
      {.label = "OPEN at the end of the stream", .source = "OPEN", .open_mode = {}, .files = {}},
      {.label = "commas separate files",
       .source = "OPEN INPUT A, B OUTPUT C, D.",
       .open_mode = "INPUT",
       .files = {{"A", "INPUT"}, {"B", "INPUT"}, {"C", "OUTPUT"}, {"D", "OUTPUT"}}},
      {.label = "REVERSED, NO REWIND and WITH LOCK are options of the file before them",
       .source = "OPEN INPUT TAPE-A REVERSED TAPE-B NO REWIND TAPE-C WITH NO REWIND\n"
                 "     OUTPUT TAPE-D WITH LOCK.",
       .open_mode = "INPUT",
       .files = {{"TAPE-A", "INPUT", {"REVERSED"}},
                 {"TAPE-B", "INPUT", {"NO REWIND"}},
                 {"TAPE-C", "INPUT", {"NO REWIND"}},
                 {"TAPE-D", "OUTPUT", {"LOCK"}}}},
      {.label = "WITH and an unknown word: WITH consumed, the rest left",
       .source = "OPEN INPUT F1 WITH FOO F2.",
       .open_mode = "INPUT",
       .files = {{"F1", "INPUT"}},
       .rest = "FOO F2 ."},
      {.label = "a literal ends the file list",
       .source = "OPEN INPUT F1 'LIT' F2.",
       .open_mode = "INPUT",
       .files = {{"F1", "INPUT"}},
       .rest = "LIT F2 ."},
      {.label = "a verb with its own token type ends a statement without a period",
       .source = "OPEN INPUT F1 READ F1",
       .open_mode = "INPUT",
       .files = {{"F1", "INPUT"}},
       .rest = "READ F1"},
      {.label = "an identifier verb ends a statement without a period",
       .source = "OPEN OUTPUT F1 ALLOCATE X",
       .open_mode = "OUTPUT",
       .files = {{"F1", "OUTPUT"}},
       .rest = "ALLOCATE X"},
      {.label = "fixed format, one OPEN after another",
       .source = "           OPEN INPUT XREF-FILE\n"
                 "           OPEN OUTPUT TRANSACT-FILE\n",
       .open_mode = "INPUT",
       .files = {{"XREF-FILE", "INPUT"}},
       .rest = "OPEN OUTPUT TRANSACT-FILE",
       .format = core::SourceFormat::fixed},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new fixture for each row keeps unread tokens and warnings from reaching the next one.
    StatementFixture fixture(c.source, {.format = c.format});
    auto stmt = fixture.parse<IOOpenStatement>();
    // Leaves the whole test on null, because the checks below dereference the statement.
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->open_mode, c.open_mode);
    EXPECT_EQ(opened_files(*stmt), c.files);
    EXPECT_EQ(stmt->reposition, c.reposition);
    EXPECT_EQ(fixture.rest(), c.rest);
    // Stopping early is silent too: even the rows with a non-empty rest expect no warning.
    EXPECT_TRUE(fixture.host.warnings.empty());
  }
}

TEST(OpenStatementParser, LocationIsTheVerbs) {
  StatementFixture fixture("\n   OPEN INPUT F1.");
  auto stmt = fixture.parse<IOOpenStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->location, models::SourceLocation(2, 4));
}

// No period closes the list, so NEXT-PARA could pass for a third file. It has to stay unread, for
// whatever parses the paragraphs next.
TEST(OpenStatementParser, ParagraphHeaderEndsTheFileList) {
  StatementFixture fixture("OPEN INPUT F1 F2\nNEXT-PARA.\n    DISPLAY 'X'.");
  auto stmt = fixture.parse<IOOpenStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->file_names, (std::vector<std::string>{"F1", "F2"}));
  EXPECT_EQ(fixture.rest(), "NEXT-PARA . DISPLAY X .");
  // ElementsAre also fixes the count: exactly one warning, naming the word and its line.
  EXPECT_THAT(fixture.host.warnings,
              ::testing::ElementsAre(::testing::HasSubstr("'NEXT-PARA' at line 2")));
}

}  // namespace
}  // namespace ostrevan
