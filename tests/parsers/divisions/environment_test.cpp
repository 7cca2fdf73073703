/*
 * Runs the SELECT clause parser and the ENVIRONMENT DIVISION parser on lexed COBOL text and checks
 * what they return, which warnings reach the host and where the stream is left. Source text
 * becomes a token list, the list becomes a TokenStream, and a parser moves that stream forward as
 * it reads, so the cursor is checked after the call. The cases run from single clauses, through
 * divisions with sections missing, repeated or out of order, to a fixture file and a folder of
 * batch programs. For those programs the expected numbers come from a separate textual count of
 * the same lines.
 */
#include "ostrevan/parsers/divisions/environment.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/environment_select.hpp"
#include "support/files.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace ostrevan::parsers::divisions {
namespace {

using lexer::Token;
using nlohmann::ordered_json;
using test_support::cursor_value;
using test_support::lex_tokens;
using test_support::read_file;
using test_support::WarningHost;

// The tokens from the ENVIRONMENT keyword on.
lexer::TokenList from_environment(lexer::TokenList tokens) {
  // The whole value must be ENVIRONMENT, in either case, and the test for a value comes first
  // because a token may have none. Without a match `start` is the end, so the list comes back
  // empty.
  const auto start = std::find_if(tokens.begin(), tokens.end(), [](const Token& token) {
    return token.value && core::text::ascii_upper(*token.value) == "ENVIRONMENT";
  });
  tokens.erase(tokens.begin(), start);
  return tokens;
}

struct SelectCase {
  const char* source;
  const char* entry;  // JSON of the entry without "location", or nullptr for none
  // Text of the first token not consumed, or "<end>" when the stream has run out.
  const char* left_at_cursor;
};

TEST(SelectClauseParser, Clauses) {
  // A period that closes the entry is consumed, so the first case stops at the next SELECT;
  // without one, FILE-CONTROL or I-O-CONTROL ends the entry and stays unread. The organization may
  // stand without its keyword, as in LINE SEQUENTIAL. The last three cases give no entry but still
  // move the cursor: "SELECT . DATA" uses up SELECT and stops at the period, and "ECTO X." uses up
  // ECTO and stops at X.
  const std::vector<SelectCase> cases = {
      {"SELECT OPTIONAL Master-File ASSIGN TO UT-S-MASTER 'alt.dat' ORGANIZATION IS INDEXED "
       "ACCESS MODE IS DYNAMIC RECORD KEY IS MF-KEY ALTERNATE RECORD KEY IS MF-NAME WITH "
       "DUPLICATES ALTERNATE KEY MF-ZIP FILE STATUS IS MF-STATUS MF-VSAM-CODE RESERVE 2 AREAS. "
       "SELECT NEXT",
       R"({"file_name": "Master-File", "optional": true, "assign_to": ["UT-S-MASTER", "alt.dat"],
           "organization": "INDEXED", "access_mode": "DYNAMIC", "record_key": "MF-KEY",
           "alternate_record_keys": [{"name": "MF-NAME", "with_duplicates": true},
                                     {"name": "MF-ZIP", "with_duplicates": false}],
           "relative_key": null, "file_status": "MF-STATUS", "vsam_return_code": "MF-VSAM-CODE",
           "padding_character": null, "reserve_areas": "2"})",
       "SELECT"},
      {"SELECT REL-FILE ASSIGN REL ORGANIZATION RELATIVE ACCESS RANDOM RELATIVE KEY IS REL-NO "
       "PADDING CHARACTER IS '*' FILE-CONTROL",
       R"({"file_name": "REL-FILE", "optional": false, "assign_to": ["REL"],
           "organization": "RELATIVE", "access_mode": "RANDOM", "record_key": null,
           "alternate_record_keys": [], "relative_key": "REL-NO", "file_status": null,
           "vsam_return_code": null, "padding_character": "*", "reserve_areas": null})",
       "FILE-CONTROL"},
      {"select rpt assign to printer line sequential status rpt-st record delimiter is standard-1. "
       "DATA DIVISION.",
       R"({"file_name": "rpt", "optional": false, "assign_to": ["printer"],
           "organization": "LINE SEQUENTIAL", "access_mode": null, "record_key": null,
           "alternate_record_keys": [], "relative_key": null, "file_status": "rpt-st",
           "vsam_return_code": null, "padding_character": null, "reserve_areas": null})",
       "DATA"},
      {"SELECT SEQ-FILE, ASSIGN TO SEQ1, SEQ2; SEQUENTIAL PASSWORD IS PW I-O-CONTROL.",
       R"({"file_name": "SEQ-FILE", "optional": false, "assign_to": ["SEQ1", "SEQ2"],
           "organization": "SEQUENTIAL", "access_mode": null, "record_key": null,
           "alternate_record_keys": [], "relative_key": null, "file_status": null,
           "vsam_return_code": null, "padding_character": null, "reserve_areas": null})",
       "I-O-CONTROL"},
      {"SELECT . DATA", nullptr, "."},
      {"SELECT", nullptr, "<end>"},
      {"ECTO X.", nullptr, "X"},
  };
  const SelectClauseParser parser;
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.source);
    core::TokenStream stream(lex_tokens(c.source, core::SourceFormat::free));
    std::optional<SelectEntry> entry = parser.parse_select_statement(stream);
    if (c.entry == nullptr) {
      EXPECT_FALSE(entry.has_value());
    } else {
      ASSERT_TRUE(entry.has_value());
      EXPECT_EQ(entry->location, models::SourceLocation(1, 1));
      ordered_json dict = entry->to_dict();
      EXPECT_EQ(core::json::dumps(dict["location"]), R"({"line": 1, "column": 1})");
      dict.erase("location");
      // ordered_json keeps keys in the order they were added, so comparing the dumps also pins the
      // key order; parsing the expected text first evens out its line breaks and spaces.
      EXPECT_EQ(core::json::dumps(dict), core::json::dumps(ordered_json::parse(c.entry)));
    }
    EXPECT_EQ(cursor_value(stream), c.left_at_cursor);
  }
}

TEST(SelectClauseParser, EveryCallConsumesAndNoTokenStopsIt) {
  // Odd input, including tokens without a value, never stalls a caller's loop.
  lexer::TokenList tokens = lex_tokens("SELECT X ASSIGN TO . SELECT Q1 Q2 ORGANIZATION IS ACCESS",
                                       core::SourceFormat::free);
  // Counted from 0, tokens 6 and 7 are Q1 and Q2, the two words after the second SELECT.
  tokens[6].value.reset();
  tokens[7].value.reset();
  core::TokenStream stream(tokens);
  const SelectClauseParser parser;
  std::vector<std::optional<SelectEntry>> entries;
  while (!stream.is_empty()) {
    const std::size_t before = stream.position();
    entries.push_back(parser.parse_select_statement(stream));
    // A call that consumed nothing would repeat forever, so this has to be an ASSERT, which
    // returns from the test.
    ASSERT_GT(stream.position(), before);
  }
  // The first call takes everything up to and including the period; the second takes the rest,
  // where ORGANIZATION and ACCESS lack their operands.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->file_name, "X");
  EXPECT_TRUE(entries[0]->assign_to.empty());
  // A name token without a value still makes an entry, with an empty name.
  EXPECT_EQ(entries[1]->file_name, "");
}

// Shapes of the FILE-CONTROL paragraphs of the batch programs, checked by hand.
TEST(EnvironmentDivisionParser, FileControlFixture) {
  // Dropping the tokens before ENVIRONMENT leaves the positions of the others as they were, so the
  // lines and columns checked below are those of the fixture file itself.
  core::TokenStream stream(
      from_environment(lexer::tokenize(read_file(std::filesystem::path(OSTREVAN_FIXTURES_DIR) /
                                                 "environment" / "file_control.cbl"))
                           .tokens));
  WarningHost host;
  const EnvironmentDivision division = EnvironmentDivisionParser(&host).parse_division(stream);

  EXPECT_EQ(division.location, models::SourceLocation(4, 8));
  ASSERT_TRUE(division.configuration.has_value());
  EXPECT_EQ(core::json::dumps(division.configuration->to_dict()),
            R"({"type": "configuration", "location": {"line": 5, "column": 8}})");
  ASSERT_TRUE(division.input_output.has_value());
  const InputOutputSection& io = *division.input_output;
  EXPECT_EQ(io.location, models::SourceLocation(8, 8));
  EXPECT_EQ(io.file_control_location, models::SourceLocation(9, 8));

  struct Expected {
    const char* file;
    const char* assign;
    // nullopt stands for a clause that must not appear in the parsed entry.
    std::optional<std::string> organization, access, key, alternate, status;
    int line;
  };
  const std::vector<Expected> expected = {
      {"LEDGER-FILE", "LEDGMAST", "INDEXED", "SEQUENTIAL", "FD-LEDG-ID", std::nullopt,
       "LEDGMAST-STATUS", 10},
      {"BRANCH-FILE", "BRNCHIDX", "INDEXED", "RANDOM", "FD-BRANCH-CODE", "FD-BRANCH-REGION",
       "BRNCHIDX-STATUS", 16},
      {"JOURNAL-IN", "JRNLIN", "SEQUENTIAL", std::nullopt, std::nullopt, std::nullopt,
       "WS-JOURNAL-STATUS", 23},
      {"SUMMARY-OUT", "SUMRYOUT", "SEQUENTIAL", "SEQUENTIAL", std::nullopt, std::nullopt,
       "WS-SUMMARY-STATUS", 27},
      {"PRINT-FILE", "PRTFILE", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, 31},
  };
  // Both lists are indexed by the same i below, so the test has to stop here if the sizes differ.
  ASSERT_EQ(io.select_statements.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SelectEntry& entry = io.select_statements[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.file);
    EXPECT_EQ(entry.file_name, want.file);
    EXPECT_EQ(entry.assign_to, std::vector<std::string>{want.assign});
    EXPECT_EQ(entry.organization, want.organization);
    EXPECT_EQ(entry.access_mode, want.access);
    EXPECT_EQ(entry.record_key, want.key);
    if (want.alternate) {
      ASSERT_EQ(entry.alternate_record_keys.size(), 1u);
      EXPECT_EQ(entry.alternate_record_keys[0].name, *want.alternate);
      EXPECT_FALSE(entry.alternate_record_keys[0].with_duplicates);
    } else {
      EXPECT_TRUE(entry.alternate_record_keys.empty());
    }
    EXPECT_EQ(entry.file_status, want.status);
    EXPECT_EQ(entry.location, models::SourceLocation(want.line, 12));
  }
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(cursor_value(stream), "DATA");
}

struct DivisionCase {
  const char* label;
  const char* source;
  bool has_configuration;
  // Entries over the whole division; 0 also when there is no INPUT-OUTPUT SECTION.
  std::size_t selects;
  std::vector<std::string> warnings;
  const char* left_at_cursor;
};

TEST(EnvironmentDivisionParser, StopsAtTheNextDivisionAndWarnsThroughTheHost) {
  const std::string comma_warning =
      "DECIMAL-POINT IS COMMA is recorded in metadata but not honored by the lexer: numeric "
      "literals using a comma decimal point (e.g. VALUE 3,14) will misparse";
  // The sections may come in either order, and a second INPUT-OUTPUT SECTION adds to the first:
  // SELECT A and SELECT B give 2. DATA, PROCEDURE, ID and END stop the division and stay unread.
  // ECTFILE in I-O-CONTROL adds nothing to the 2 entries from A and B. In the last case
  // FILE-CONTROL comes before any section header, so the words up to INPUT-OUTPUT are skipped with
  // a single warning that names the first of them, and only B counts.
  const std::vector<DivisionCase> cases = {
      {"header only, then DATA DIVISION",
       "ENVIRONMENT DIVISION. DATA DIVISION.",
       false,
       0,
       {},
       "DATA"},
      {"both sections, then PROCEDURE DIVISION",
       "ENVIRONMENT DIVISION. CONFIGURATION SECTION. SPECIAL-NAMES. DECIMAL-POINT IS COMMA. "
       "INPUT-OUTPUT SECTION. FILE-CONTROL. SELECT A ASSIGN TO A1. PROCEDURE DIVISION.",
       true,
       1,
       {comma_warning},
       "PROCEDURE"},
      {"sections in the other order, stream ends",
       "ENVIRONMENT DIVISION. INPUT-OUTPUT SECTION. FILE-CONTROL. SELECT A ASSIGN TO A1. "
       "CONFIGURATION SECTION. SOURCE-COMPUTER. X.",
       true,
       1,
       {},
       "<end>"},
      {"a section written twice is merged",
       "ENVIRONMENT DIVISION. INPUT-OUTPUT SECTION. FILE-CONTROL. SELECT A ASSIGN TO A1. "
       "CONFIGURATION SECTION. INPUT-OUTPUT SECTION. FILE-CONTROL. SELECT B ASSIGN TO B1. "
       "DATA DIVISION.",
       true,
       2,
       {},
       "DATA"},
      {"I-O-CONTROL is passed over, a word beginning with ECT included",
       "ENVIRONMENT DIVISION. INPUT-OUTPUT SECTION. FILE-CONTROL. SELECT A ASSIGN TO A1 "
       "SELECT B ASSIGN TO B1. I-O-CONTROL. SAME RECORD AREA FOR A B RERUN ON CHK EVERY 1000 "
       "RECORDS OF A APPLY WRITE-ONLY ON ECTFILE. DATA DIVISION.",
       false,
       2,
       {},
       "DATA"},
      {"END PROGRAM ends the division",
       "ENVIRONMENT DIVISION. END PROGRAM P1.",
       false,
       0,
       {},
       "END"},
      {"ID DIVISION of the next program ends the division",
       "ENVIRONMENT DIVISION. ID DIVISION. PROGRAM-ID. P2.",
       false,
       0,
       {},
       "ID"},
      {"words outside any section are skipped with one warning",
       "ENVIRONMENT DIVISION. FILE-CONTROL. SELECT A ASSIGN TO A1. INPUT-OUTPUT SECTION. "
       "FILE-CONTROL. SELECT B ASSIGN TO B1. DATA DIVISION.",
       false,
       1,
       {"ENVIRONMENT DIVISION: skipped text outside any section, from 'FILE-CONTROL' at line 1"},
       "DATA"},
  };
  for (const DivisionCase& c : cases) {
    SCOPED_TRACE(c.label);
    core::TokenStream stream(lex_tokens(c.source, core::SourceFormat::free));
    WarningHost host;
    const EnvironmentDivision division = EnvironmentDivisionParser(&host).parse_division(stream);
    EXPECT_EQ(division.configuration.has_value(), c.has_configuration);
    EXPECT_EQ(division.input_output ? division.input_output->select_statements.size() : 0u,
              c.selects);
    EXPECT_EQ(host.warnings, c.warnings);
    EXPECT_EQ(cursor_value(stream), c.left_at_cursor);
  }
}

TEST(EnvironmentDivisionParser, WithoutAHostWarningsAreDropped) {
  core::TokenStream stream(lex_tokens(
      "ENVIRONMENT DIVISION. CONFIGURATION SECTION. SPECIAL-NAMES. DECIMAL-POINT IS COMMA. "
      "STRAY WORDS.",
      core::SourceFormat::free));
  // DECIMAL-POINT IS COMMA is reported when there is a host; without one the flag must still be
  // set and the stray words still consumed.
  const EnvironmentDivision division = EnvironmentDivisionParser().parse_division(stream);
  ASSERT_TRUE(division.configuration && division.configuration->special_names);
  EXPECT_TRUE(division.configuration->special_names->decimal_point_is_comma);
  EXPECT_TRUE(stream.is_empty());
}

// Every SELECT of the batch programs' FILE-CONTROL paragraphs gives one entry; the clause
// counts per file agree with a plain reading of the source lines.
TEST(EnvironmentDivisionParser, CorpusBatchPrograms) {
  const std::filesystem::path folder =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app" / "cbl";
  // GTEST_SKIP returns from the test, so a machine without the corpus reports a skip and not a
  // failure.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;

  std::size_t programs = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string source = read_file(file.path());
    // Programs without the paragraph are left out, because the checks below require an
    // INPUT-OUTPUT SECTION.
    if (source.find("FILE-CONTROL") == std::string::npos) continue;
    SCOPED_TRACE(file.path().filename().string());
    ++programs;

    // Count the clauses in the code area of the lines between FILE-CONTROL and DATA DIVISION.
    std::map<std::string, std::size_t> in_text;
    bool in_file_control = false;
    for (std::string_view line : core::text::splitlines(source)) {
      // An asterisk in column 7, index 6, marks a comment line in fixed-format COBOL; clauses in
      // it must not be counted.
      if (line.size() > 6 && line[6] == '*') continue;
      // Index 7 with length 65 is columns 8 to 72. The min matters for short lines, as substr
      // throws when the start lies past the end: a line of 3 characters starts at 3 and gives an
      // empty text.
      const std::string code(line.substr(std::min<std::size_t>(7, line.size()), 65));
      if (code.find("FILE-CONTROL") != std::string::npos) in_file_control = true;
      if (code.find("DATA DIVISION") != std::string::npos) break;
      if (!in_file_control) continue;
      // A phrase counts once per line however often it occurs there, so the numbers agree with the
      // parser's only while no line holds the same phrase twice.
      for (const char* phrase : {"SELECT ", " INDEXED", " SEQUENTIAL", " RANDOM", "ALTERNATE ",
                                 "RECORD KEY", "FILE STATUS"}) {
        // ALTERNATE RECORD KEY contains RECORD KEY too; such a line must count as an alternate key
        // only.
        const bool alternate_key =
            std::string_view(phrase) == "RECORD KEY" && code.find("ALTERNATE") != std::string::npos;
        if (code.find(phrase) != std::string::npos && !alternate_key) ++in_text[phrase];
      }
    }

    core::TokenStream stream(from_environment(lexer::tokenize(source).tokens));
    WarningHost host;
    const EnvironmentDivision division = EnvironmentDivisionParser(&host).parse_division(stream);
    ASSERT_TRUE(division.input_output.has_value());
    std::map<std::string, std::size_t> parsed;
    std::vector<std::string> names;
    for (const SelectEntry& entry : division.input_output->select_statements) {
      ++parsed["SELECT "];
      names.push_back(entry.file_name);
      EXPECT_EQ(entry.assign_to.size(), 1u) << entry.file_name;
      if (entry.organization == "INDEXED") ++parsed[" INDEXED"];
      // Organization and access mode share one key because the text search can't tell the two uses
      // of the word apart: a file with both SEQUENTIAL clauses, each on its own line, adds 2 on
      // either side.
      if (entry.organization == "SEQUENTIAL") ++parsed[" SEQUENTIAL"];
      if (entry.access_mode == "SEQUENTIAL") ++parsed[" SEQUENTIAL"];
      if (entry.access_mode == "RANDOM") ++parsed[" RANDOM"];
      if (entry.record_key) ++parsed["RECORD KEY"];
      // The test for empty is needed: adding 0 through operator[] would create a key that the text
      // count doesn't have, and the maps would differ.
      if (!entry.alternate_record_keys.empty())
        parsed["ALTERNATE "] += entry.alternate_record_keys.size();
      if (entry.file_status) ++parsed["FILE STATUS"];
      if (entry.organization == "INDEXED") {
        EXPECT_TRUE(entry.record_key) << entry.file_name;
      }
    }
    EXPECT_EQ(parsed, in_text);
    // adjacent_find compares neighbours only, so the names are sorted first; no file may be
    // selected twice in one program.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(cursor_value(stream), "DATA");
  }
  // Keeps the test from passing when few or no files were examined.
  EXPECT_GE(programs, 10u);
}

}  // namespace
}  // namespace ostrevan::parsers::divisions
