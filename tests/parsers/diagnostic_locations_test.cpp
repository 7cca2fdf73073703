// A diagnostic whose text names a line carries that place as its location, whichever parser made
// it: hosts and reports read the place from the location, not from the text.

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;

// N of the first " at line N" in the text.
std::optional<int> named_line(std::string_view text) {
  // The blanks around the words are part of the search text, so the number starts right behind the
  // match.
  constexpr std::string_view kAtLine = " at line ";
  const std::size_t at = text.find(kAtLine);
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = text.data() + at + kAtLine.size();
  int line = 0;
  // Reading stops at the first character that is not a digit, so text may follow the number. A
  // missing number or one too large for int comes back as an error and yields nothing.
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), line);
  if (error != std::errc() || end == begin) return std::nullopt;
  return line;
}

// Every parse diagnostic that names a line is located on it.
void expect_located_where_named(const ParseResult& result) {
  // Goes over pointers to the two lists, so neither is copied.
  for (const auto* list : {&result.warnings, &result.errors}) {
    for (const core::Diagnostic& diagnostic : *list) {
      // The expansion's texts name lines of the files they concern.
      if (core::locates_in_file_as_written(diagnostic.code)) continue;
      const std::optional<int> line = named_line(diagnostic.message);
      if (!line) continue;
      // Ends this helper before the missing location is dereferenced below; the calling test
      // itself goes on.
      ASSERT_TRUE(diagnostic.location.has_value()) << diagnostic.message;
      EXPECT_EQ(diagnostic.location->line, *line) << diagnostic.message;
    }
  }
}

// Matches the whole text, not a part of it, and gives null when nothing matches. The pointer leads
// into the result, so it is good only as long as that lives.
const core::Diagnostic* find_message(const ParseResult& result, std::string_view text) {
  for (const auto* list : {&result.warnings, &result.errors}) {
    for (const core::Diagnostic& diagnostic : *list) {
      if (diagnostic.message == text) return &diagnostic;
    }
  }
  return nullptr;
}

TEST(DiagnosticLocationsTest, WarningsOfEveryParserAreLocatedWhereTheirTextSays) {
  // Each literal below is one source line, and the expected numbers count them from 1. A line
  // added or removed shifts all the places after it, in the messages as well as in the locations.
  const ParseResult result = parse_cobol(
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. LOCS.\n"
      "       ENVIRONMENT DIVISION.\n"
      "          STRAY-WORD.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01  N PIC 9 OCCURS.\n"
      "       PROCEDURE DIVISION.\n"
      "       MAIN-PARA.\n"
      "           IF N = 1\n"
      "              PERFORM UNTIL N = 2 DISPLAY 1 END-IF\n"
      "           PERFORM UNTIL N = 3\n"
      "               DISPLAY 2.\n"
      "              END-IF\n"
      "           STOP RUN.\n"
      "       END PROGRAM LOCS.\n"
      "         CBL NOSSRANGE\n",
      "LOCS.cbl", {});
  struct Expected {
    std::string message;
    int line;
    int column;
  };
  for (const Expected& expected : std::vector<Expected>{
           {"ENVIRONMENT DIVISION: skipped text outside any section, from 'STRAY-WORD' at line 4",
            4, 11},
           {"OCCURS without a count in entry N at line 7", 7, 8},
           {"PERFORM at line 11 has no END-PERFORM: ended by END-IF at line 11", 11, 15},
           {"PERFORM at line 12 has no END-PERFORM: ended by the period at line 13", 12, 12},
           {"Stray 'END-IF' at line 14 skipped: it closes no open statement", 14, 15},
           {"Compiler options at line 17 precede no program: [\"NOSSRANGE\"]", 17, 10},
       }) {
    SCOPED_TRACE(expected.message);
    const core::Diagnostic* found = find_message(result, expected.message);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->location.has_value());
    EXPECT_EQ(found->location->line, expected.line);
    EXPECT_EQ(found->location->column, expected.column);
  }
  // Covers whatever else the parse reported beyond the six messages listed.
  expect_located_where_named(result);
}

class CardDemoDiagnosticLocationsTest : public test_support::CardDemoTest {};

TEST_F(CardDemoDiagnosticLocationsTest, DiagnosticsAreLocatedWhereTheirTextSays) {
  const std::vector<fs::path> programs = test_support::carddemo_programs();
  // With no programs the loop would check nothing, so an empty corpus fails here.
  ASSERT_FALSE(programs.empty());
  std::size_t located = 0;
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program.string());
    const std::string source = test_support::read_file(program);
    // The same text is parsed twice, as written and with its copybooks expanded, and the rule has
    // to hold for both results.
    const ParseResult plain = parse_cobol(source, program.string(), {});
    expect_located_where_named(plain);
    preprocess::ExpansionParseOptions options;
    options.skip_missing_copybooks = true;
    const ParseResult expanded = preprocess::parse_cobol_with_expansion(
        source, program.string(), test_support::carddemo_library_dirs(program), options);
    expect_located_where_named(expanded);
    for (const auto* result : {&plain, &expanded}) {
      // Counts located warnings whether or not their text names a line. The total shows that the
      // parses did yield warnings with a place to look at.
      for (const core::Diagnostic& warning : result->warnings)
        located += warning.location ? 1 : 0;
    }
  }
  EXPECT_GT(located, 0u);
}

}  // namespace
}  // namespace ostrevan
