// A text lexed in pieces gives exactly what one pass gives, wherever the pieces start.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/lexer.hpp"
#include "ostrevan/lexer_parallel.hpp"
#include "support/files.hpp"

namespace ostrevan::lexer {
namespace {

namespace fs = std::filesystem;

std::string describe(const Token& token) {
  std::string out(name(token.type));
  out += " kw" + std::to_string(static_cast<int>(token.keyword));
  if (token.location)
    out +=
        " " + std::to_string(token.location->line) + ":" + std::to_string(token.location->column);
  out += " [" + token.value.value_or("<none>") + "] [" + token.raw_value.value_or("<none>") + "]";
  return out;
}

// Compares every field that describe prints, so a mismatch is visible in the message. Two absent
// optionals count as equal; an absent one and an empty string do not.
bool same_token(const Token& a, const Token& b) {
  return a.type == b.type && a.keyword == b.keyword && a.location == b.location &&
         a.value == b.value && a.raw_value == b.raw_value;
}

::testing::AssertionResult same_result(const LexResult& one, const LexResult& pieces) {
  // The shared prefix is compared before the counts. When a piece adds or loses a token, the
  // message then names the first token that went astray, which says more than two totals.
  const std::size_t common = std::min(one.tokens.size(), pieces.tokens.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (!same_token(one.tokens[i], pieces.tokens[i])) {
      return ::testing::AssertionFailure() << "token " << i << ": " << describe(one.tokens[i])
                                           << " vs " << describe(pieces.tokens[i]);
    }
  }
  // Reached only when the shared prefix agrees, so here one list is the other plus extra tokens at
  // the end.
  if (one.tokens.size() != pieces.tokens.size()) {
    return ::testing::AssertionFailure()
           << one.tokens.size() << " tokens vs " << pieces.tokens.size();
  }
  if (one.diagnostics != pieces.diagnostics) {
    // Stays empty when one diagnostics list is a prefix of the other; the two counts in the
    // message then tell the difference.
    std::string first;
    for (std::size_t i = 0; i < std::min(one.diagnostics.size(), pieces.diagnostics.size()); ++i) {
      if (one.diagnostics[i] != pieces.diagnostics[i]) {
        first = one.diagnostics[i].text() + " vs " + pieces.diagnostics[i].text();
        break;
      }
    }
    return ::testing::AssertionFailure() << one.diagnostics.size() << " diagnostics vs "
                                         << pieces.diagnostics.size() << "; " << first;
  }
  // These results are held outside the token list, so they could differ while all tokens and
  // diagnostics agree.
  if (one.decimal_point_is_comma != pieces.decimal_point_is_comma)
    return ::testing::AssertionFailure() << "DECIMAL-POINT IS COMMA places differ";
  if (one.free_format_lines != pieces.free_format_lines)
    return ::testing::AssertionFailure() << "free-format flag differs";
  return ::testing::AssertionSuccess();
}

// Gives the offset just after each line feed: "A\nB\n" yields 2 and 4. Offset 0 is not listed, a
// lone carriage return starts nothing, and a text that ends in a line feed gets a last start equal
// to its size, with no text after it.
std::vector<std::size_t> every_line(std::string_view source) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// Offsets anywhere (most do not follow a line feed and are left out) plus some line starts.
std::vector<std::size_t> random_starts(std::string_view source, unsigned seed) {
  std::vector<std::size_t> lines = every_line(source);
  // The fixed seed makes the generator repeat the same starts for the same text on each run, so a
  // failing split can be reproduced from its number.
  std::mt19937 random(seed);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Keeps about one line start in three, so pieces span several lines and differ in length,
    // unlike the split at every line.
    if (random() % 3 == 0) starts.push_back(lines[i]);
  }
  // These eight offsets are appended unsorted and may repeat a start already taken, so the list
  // reaches the lexer out of order and possibly with duplicates. The empty check also keeps the
  // remainder from dividing by zero.
  for (int i = 0; i < 8 && !source.empty(); ++i)
    starts.push_back(random() % source.size());
  return starts;
}

struct Mode {
  const char* name;
  LexOptions options;
};

// The order matters: a caller that passes a smaller mode count gets the first entries, so a count
// of 2 means plain fixed and free. Put new modes at the end.
std::vector<Mode> modes() {
  std::vector<Mode> out;
  out.push_back({"fixed", {}});
  LexOptions free;
  free.free_format = true;
  out.push_back({"free", free});
  LexOptions debugging;
  debugging.debugging_lines = true;
  debugging.tab_width = 4;
  out.push_back({"debugging lines, tab width 4", debugging});
  LexOptions switched;
  switched.format_changes = {{3, true}, {6, false}};
  out.push_back({"format changes given", switched});
  return out;
}

// Runs each chosen mode against three splits, which makes 12 comparisons for the default four
// modes. The mode count must not exceed the number of modes, because the index is not checked.
void expect_same_in_pieces(const std::string& label, std::string_view source,
                           std::size_t mode_count = modes().size()) {
  const std::vector<Mode> all = modes();
  for (std::size_t m = 0; m < mode_count; ++m) {
    const Mode& mode = all[m];
    LexOptions one_thread = mode.options;
    // One thread makes this the reference result that each split is held against.
    one_thread.threads = 1;
    const LexResult one = tokenize(source, one_thread);
    const std::vector<std::vector<std::size_t>> splits = {
        every_line(source), random_starts(source, 1), random_starts(source, 2)};
    for (std::size_t s = 0; s < splits.size(); ++s) {
      // Takes the mode's own options, not the single-thread copy, and is given the starts
      // directly, so even a text of a few lines is cut.
      const LexResult pieces = detail::tokenize_in_pieces(source, mode.options, splits[s], 4);
      // An expectation rather than an assertion, so one failing split does not hide the others.
      // The split number tells which: 0 is every line, 1 and 2 are the random ones with those
      // seeds.
      EXPECT_TRUE(same_result(one, pieces)) << label << ", " << mode.name << ", split " << s;
    }
  }
}

struct Hostile {
  const char* name;
  std::string source;
};

TEST(LexInPieces, HostileTextsGiveTheOnePassResult) {
  // Most cases let a construct run over a line end, so that a cut at every line falls inside it.
  // In the first, "MOVE 12" is continued by a line with a hyphen in column 7 and "34"; a piece
  // starting at that line sees a continuation without its beginning. No expected tokens are
  // written down: the fixed-layout texts also run in free mode, where only agreement with the
  // single pass counts.
  const std::vector<Hostile> cases = {
      {"word, number and picture continued over the next lines",
       "       01  WS-LONG-NAME-THAT-GOES-ON PIC 9(4)V9\n"
       "      -    9.\n"
       "       PROCEDURE DIVISION.\n"
       "           MOVE 12\n"
       "      -    34 TO WS-LONG-NAME-THAT-\n"
       "      -    GOES-ON.\n"
       "           DISPLAY 1.\n"
       "      -    5.\n"},
      {"literal continued, doubled quote split at the margin",
       "       PROCEDURE DIVISION.\n"
       "           DISPLAY 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP\n"
       "      -    'QRST' 'unterminated\n"
       "           DISPLAY \"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\"\n"
       "      -    \"\"YY\".\n"
       "      -    'nothing to continue'.\n"},
      {"pseudo-text over lines, and one never closed",
       "           COPY BOOK REPLACING ==A\n"
       "           B==\n"
       "           BY ==C==.\n"
       "           MOVE X TO Y.\n"
       "           REPLACE ==OPEN ... \n"
       "           MOVE == TO Z.\n"
       "           DISPLAY 'X'.\n"},
      {"EXEC blocks over lines, one without END-EXEC, then more",
       "       PROCEDURE DIVISION.\n"
       "           EXEC SQL\n"
       "             SELECT A -- comment\n"
       "             INTO :B FROM T\n"
       "           END-EXEC.\n"
       "           EXEC CICS RETURN\n"
       "           .\n"
       "           EXEC SQL SELECT 'END-EXEC\n"
       "           MOVE 1 TO A\n"
       "           EXEC SQL COMMIT\n"
       "           DISPLAY 'X'\n"},
      {"comment entries over lines",
       "       IDENTIFICATION DIVISION.\n"
       "       PROGRAM-ID. P.\n"
       "       AUTHOR. SOMEONE\n"
       "               AND SOMEONE ELSE.\n"
       "\n"
       "               MORE TEXT.\n"
       "       DATE-WRITTEN.\n"
       "       SECURITY. NONE.\n"
       "       ENVIRONMENT DIVISION.\n"},
      {"format directives switching back and forth",
       "       IDENTIFICATION DIVISION.\n"
       "      >>SOURCE FORMAT IS FREE\n"
       "PROGRAM-ID. P. *> free now\n"
       "DATA DIVISION.\n"
       ">>SOURCE FIXED\n"
       "       01 A PIC X.\n"
       "       >> SOURCE FREE\n"
       "01 B PIC X.\n"
       ">>source format fixed\n"
       "      * comment\n"
       "       01 C PIC X.\n"},
      {"CBL and PROCESS lines, with a paragraph named PROCESS",
       "       CBL APOST,NODYNAM\n"
       "       PROCESS\n"
       "       IDENTIFICATION DIVISION.\n"
       "       PROGRAM-ID. P.\n"
       "       PROCEDURE DIVISION.\n"
       "       PROCESS.\n"
       "           STOP RUN.\n"
       "       CBL XREF\n"
       "       IDENTIFICATION DIVISION.\n"
       "       PROCEDURE DIVISION.\n"
       "           MOVE A TO B\n"
       "       CBL XREF\n"},
      {"DECIMAL-POINT IS COMMA, then commas in numbers",
       "       ENVIRONMENT DIVISION.\n"
       "       SPECIAL-NAMES.\n"
       "           DECIMAL-POINT IS\n"
       "           COMMA.\n"
       "       DATA DIVISION.\n"
       "       01 A PIC 9V9 VALUE 1,5.\n"
       "       PROCEDURE DIVISION.\n"
       "           MOVE ,5 TO A\n"
       "           COMPUTE A = 1,\n"
       "      -    5.\n"},
      {"level numbers and pictures at line starts, EJECT between entries",
       "       DATA DIVISION.\n"
       "       01 A.\n"
       "           05 B PIC\n"
       "               X(10).\n"
       "           EJECT\n"
       "           05 C PIC IS\n"
       "               9(4).\n"
       "       PROCEDURE DIVISION.\n"
       "           01.\n"},
      {"line ends, tabs and characters of more than one byte",
       "       PROCEDURE DIVISION.\r\n"
       "\tMOVE 'é' TO A.\r\n"
       "           MOVE 1 TO B.\rDISPLAY C.\r"
       "           DISPLAY 'Ü' X\xC2\x85           MOVE 2 TO D.\n"
       "\xFF\x00\x7F.\n"
       "           DISPLAY 'ÄÖ'\t,\tE\n"},
      {"empty, blank and comment lines, last line without a line end",
       "\n\n       PROCEDURE DIVISION.\n"
       "      \n"
       "      *\n"
       "      -    X.\n"
       "\n"
       "      / PAGE\n"
       "      D    DISPLAY 'DEBUG'.\n"
       "      d    DISPLAY 'debug'\n"
       "      -    .\n"
       "           STOP RUN"},
      {"sequence numbers, identification area, invalid indicators",
       "000100 PROCEDURE DIVISION.                                             PROG0001\n"
       "000200     MOVE 'ABC' TO XYZ                                           PROG0002\n"
       "000300X    DISPLAY X.                                                  PROG0003\n"
       "000400-    .                                                           PROG0004\n"},
  };
  for (const Hostile& hostile : cases)
    expect_same_in_pieces(hostile.name, hostile.source);
}

// A missing directory gives an empty list instead of an exception, so a caller that needs files
// has to check for that itself.
std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> out;
  if (!fs::is_directory(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) out.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the order of files, and of text
  // joined from them, the same between runs.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LexInPieces, CorpusFixturesAndFuzzSeedsGiveTheOnePassResult) {
  const fs::path fixtures(OSTREVAN_FIXTURES_DIR);
  std::vector<fs::path> files = files_under(fs::path(OSTREVAN_CORPUS_DIR) / "carddemo");
  // Without this stop, a missing corpus would leave the loop below with little or nothing to
  // compare, and the test would pass.
  ASSERT_FALSE(files.empty());
  // The seeds are found two levels above the fixtures: from R/tests/fixtures the path becomes
  // R/fuzz/corpus. Either directory may be absent and then adds no files.
  for (const fs::path& dir : {fixtures, fixtures.parent_path().parent_path() / "fuzz" / "corpus"}) {
    const std::vector<fs::path> more = files_under(dir);
    files.insert(files.end(), more.begin(), more.end());
  }
  for (const fs::path& file : files) {
    const std::string source = test_support::read_file(file);
    // The fuzz seeds' first byte picks options; as text it is one more hostile byte.
    expect_same_in_pieces(file.string(), source, 2);
  }
}

// Above the size where tokenize itself cuts the text, on the default threads, with the source
// handed over as a temporary that the token list keeps.
TEST(LexInPieces, LargeTextsOnTheMachineThreadsGiveTheOnePassResult) {
  std::string source;
  const std::vector<fs::path> programs = files_under(fs::path(OSTREVAN_CORPUS_DIR) / "carddemo");
  // Goes round the file list as often as needed, so with three files index 4 takes the second one
  // again. Other extensions are passed over, and the text ends at twice the minimum size or more.
  for (std::size_t i = 0; source.size() < 2 * detail::kParallelMinimumBytes; ++i) {
    const fs::path& file = programs[i % programs.size()];
    if (file.extension() == ".cbl" || file.extension() == ".cpy")
      source += test_support::read_file(file);
  }
  LexOptions one_thread;
  one_thread.threads = 1;
  const LexResult one = tokenize(source, one_thread);
  LexOptions several;
  several.threads = 4;
  // Here tokenize chooses the cuts itself, whereas the tests above dictate them.
  EXPECT_TRUE(same_result(one, tokenize(source)));
  // Asks for four threads outright, so this comparison does not depend on the default thread
  // count.
  EXPECT_TRUE(same_result(one, tokenize(std::string(source), several)));
}

}  // namespace
}  // namespace ostrevan::lexer
