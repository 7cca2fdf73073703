// The coverage command's program, run in a temporary folder, from the build tree and installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/coverage_test_support.hpp"
#include "ostrevan/core/json.hpp"

namespace {

using ostrevan::core::json::Value;
using ostrevan::test_support::ProgramRun;
using ostrevan::test_support::read_file;
using ostrevan::test_support::TempFolder;
using ostrevan::test_support::write_text;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kChoices = ". Must be one of: ['covered', 'partial', 'gap', 'unsupported']";

// An artifact with the entries given, for the status table.
std::string artifact_with(const std::string& variations) {
  // The entries are pasted in as raw JSON, so the caller supplies the commas between them. There
  // is no metadata or summary, which the status command doesn't need.
  return R"({"version": "1.0.0", "variations": [)" + variations + "]}";
}

// GoogleTest builds a new fixture for each test, so files written by one test don't show up in
// another. Commands run with the fixture's folder as their working directory, which lets the tests
// pass bare file names and compare messages that contain them.
class CoverageProgram : public testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& args) { return run_in(folder_.path(), args); }
  ProgramRun run_in(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
    return ostrevan::test_support::run_program(program_, args, cwd);
  }
  void write(const std::string& name, const std::string& text) {
    write_text(folder_.path() / name, text);
  }
  // A generated artifact io-coverage.json from a three-variation catalog.
  void generate() {
    // The quoted note holds a comma on purpose: it has to survive reading here and be quoted again
    // when the artifact is rendered as CSV.
    write("catalog.csv",
          "id,verb,qualifiers,notes\nOPEN-A,OPEN,INPUT,\nREAD-B,READ,AT END,\"x, y\"\n"
          "WRITE-C,WRITE,INVALID KEY,\n");
    // Gives one variation of each main status: OPEN-A passes and is covered, READ-B has only a
    // failed test and is partial, and WRITE-C has no test and is a gap. The 33.33% expected by
    // later tests is this one covered out of three.
    write("results.json", R"({"tests": [{"id": "t::OPEN-A", "status": "passed"},
                                        {"id": "t::READ-B", "status": "failed"}]})");
    // No --output is given, so the default name io-coverage.json is used, and the callers rely on
    // it. ASSERT_EQ needs a function that returns void, and a failure leaves generate() only, not
    // the test that called it.
    ASSERT_EQ(
        run({"generate", "--pytest-results", "results.json", "--catalog", "catalog.csv"}).status,
        0);
  }

  // Not const, because the installation test points it at the installed copy; run() and generate()
  // then use that copy without further change.
  std::filesystem::path program_ =
      ostrevan::test_support::build_folder() / "bin" / "ostrevan-coverage";
  TempFolder folder_;
};

TEST_F(CoverageProgram, HelpAndRejectedCommandLines) {
  // With no command the help text goes to standard output as it does for -h, but the status is 1
  // and not 0.
  const ProgramRun bare = run({});
  EXPECT_EQ(bare.status, 1);
  EXPECT_THAT(bare.out, HasSubstr("Ostrevan IO Coverage Tools"));
  EXPECT_THAT(bare.out, HasSubstr("Render coverage artifact"));
  EXPECT_THAT(bare.out, EndsWith("\nExamples:\n  # Show coverage status for all variations\n"
                                 "  ostrevan-coverage status\n\n"
                                 "  # Show coverage for OPEN statements only\n"
                                 "  ostrevan-coverage status --verb OPEN\n\n"
                                 "  # Generate coverage artifact\n"
                                 "  ostrevan-coverage generate --pytest-results results.json\n\n"
                                 "  # Validate coverage artifact\n"
                                 "  ostrevan-coverage validate --artifact io-coverage.json\n\n"
                                 "  # Render as Markdown\n"
                                 "  ostrevan-coverage render --input io-coverage.json --output "
                                 "report.md\n"));
  // The last entry, --he, shows that an option may be shortened to a prefix, here on a subcommand.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"status", "--help"}, {"render", "--he"}}) {
    const ProgramRun help = run(args);
    EXPECT_EQ(help.status, 0) << args.back();
    EXPECT_THAT(help.out, HasSubstr("--"));
    EXPECT_EQ(help.err, "");
  }
  // Covers a value outside the choices, a required option left out, an option without its value,
  // an unknown command, an unknown option, and a subcommand's option placed before the subcommand.
  // Each must end with status 2 and the usage text on standard error, leaving standard output
  // empty.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"status", "--format", "xml"},
                                             {"render", "--input", "a.json", "--format", "html"},
                                             {"generate"},
                                             {"validate"},
                                             {"render"},
                                             {"render", "--input"},
                                             {"bogus"},
                                             {"status", "--nope", "x"},
                                             {"--artifact", "x", "status"}}) {
    const ProgramRun rejected = run(args);
    EXPECT_EQ(rejected.status, 2) << args.front();
    EXPECT_THAT(rejected.err, StartsWith("usage: ostrevan-coverage"));
    EXPECT_EQ(rejected.out, "");
  }
}

// Errors found while generating are printed on standard output with status 1, unlike rejected
// command lines, which use standard error and status 2.
TEST_F(CoverageProgram, GenerateLinesAndErrors) {
  // Only id and verb are present, so the other catalog columns must be optional.
  write("catalog.csv", "id,verb\nOPEN-A,OPEN\nREAD-B,READ\nWRITE-C,WRITE\n");
  write("results.json", R"({"tests": [{"id": "t::OPEN-A", "status": "passed"},
                                      {"id": "t::READ-B", "status": "passed"}]})");
  // Eleven characters long, so the missing value is noticed at offset 11. The message gives that
  // as char 11 and, counting from one, as column 12.
  write("bad.json", R"({"tests": [)");
  write("list.json", "[]");
  // The second row has an id but no verb, which breaks a rule of the artifact and not the CSV
  // syntax.
  write("empty-verb.csv", "id,verb\nOPEN-A,OPEN\nX,\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"generate", "--pytest", "results.json", "--cat", "catalog.csv", "--out", "o/c.json",
        "--sch", "schema.json"},
       0,
       "Coverage artifact generated: o/c.json\nCoverage: 66.67%\n  Covered: 2/3\n  Gaps: 1\n"},
      {{"generate", "--pytest-results", "none.json", "--catalog", "catalog.csv"},
       1,
       "Error: Pytest results not found: none.json\n"},
      {{"generate", "--pytest-results", "results.json", "--catalog", "none.csv"},
       1,
       "Error: Catalog not found: none.csv\n"},
      {{"generate", "--pytest-results", "bad.json", "--catalog", "catalog.csv"},
       1,
       "Error: bad.json is not valid JSON: Expecting value: line 1 column 12 (char 11)\n"},
      {{"generate", "--pytest-results", "list.json", "--catalog", "catalog.csv"},
       1,
       "Error: list.json does not contain a pytest-results JSON object\n"},
      {{"generate", "--pytest-results", "results.json", "--catalog", "empty-verb.csv", "--output",
        "violations.json"},
       1,
       "Error generating coverage artifact:\n  - Variation X missing 'verb'\n"},
  };
  // The rows share one folder, and the checks after the loop read files that the first and last
  // rows leave behind.
  for (const auto& c : cases) {
    const ProgramRun result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.out;
    EXPECT_EQ(result.out, c.out);
  }
  // Nothing in the test creates the folder o, so generate has to make it. The schema path is
  // recorded as it was typed.
  EXPECT_EQ(Value::parse(read_file(folder_.path() / "o/c.json"))["metadata"]["schema_path"],
            "schema.json");
  // The artifact is written even though its violations are reported and the status is 1.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "violations.json"));
}

TEST_F(CoverageProgram, StatusTable) {
  // The entries are out of order on purpose, since the table sorts by verb and then by id. They
  // also cover a missing or null note, a missing tests list, a status the program doesn't know,
  // and notes of 30 and 31 characters on either side of the length limit.
  write("io-coverage.json", artifact_with(R"(
    {"id": "C", "verb": "OPEN", "qualifiers": "NOT AT END", "status": "gap", "tests": [],
     "notes": "123456789012345678901234567890"},
    {"id": "B", "verb": "WRITE", "qualifiers": "INVALID KEY", "status": "covered",
     "tests": [{}, {}], "notes": "1234567890123456789012345678901"},
    {"id": "A", "verb": "OPEN", "qualifiers": "AT END, INVALID KEY", "status": "partial",
     "tests": [{}], "notes": null},
    {"id": "A-VERY-LONG-VARIATION-IDENTIFIER", "verb": "READ", "status": "unsupported"},
    {"id": "D", "verb": "READ", "status": "done", "notes": "caf\u00e9"})"));
  // Kept apart from the column heading because the counts, which change with the filters, are
  // printed between the two.
  const std::string head = "IO Coverage Status\n" + std::string(80, '=') + "\n";
  const std::string heading = "ID                             Verb     Status     Tests  Notes\n" +
                              std::string(80, '-') + "\n";
  const ProgramRun all = run({"status"});
  EXPECT_EQ(all.status, 0);
  // The total is 5 but the three counts add up to 3, as "unsupported" and "done" are counted in
  // the total alone and marked with a question mark. A note of 30 characters is printed whole; one
  // of 31 is cut to 27 plus three dots, again 30. Long ids and statuses are not cut and push the
  // rest of their row to the right. Rows without a note keep their trailing spaces.
  EXPECT_EQ(all.out, head + "Total variations: 5\n  Covered: 1\n  Partial: 1\n  Gaps:    1\n\n" +
                         heading +
                         "A                              OPEN     ~ partial  1      \n"
                         "C                              OPEN     \u2717 gap      0      "
                         "123456789012345678901234567890\n"
                         "A-VERY-LONG-VARIATION-IDENTIFIER READ     ? unsupported 0      \n"
                         "D                              READ     ? done     0      caf\u00e9\n"
                         "B                              WRITE    \u2713 covered  2      "
                         "123456789012345678901234567...\n");
  // Filters ignore case, and the qualifier matches part of the text: "at end" finds both "NOT AT
  // END" and "AT END, INVALID KEY". The counts cover only the rows that are left.
  const ProgramRun filtered = run({"status", "--verb", "open", "--qualifier", "at end"});
  EXPECT_EQ(filtered.out,
            head + "Total variations: 2\n  Covered: 0\n  Partial: 1\n  Gaps:    1\n\n" + heading +
                "A                              OPEN     ~ partial  1      \n"
                "C                              OPEN     \u2717 gap      0      "
                "123456789012345678901234567890\n");
  const ProgramRun qualifier = run({"status", "--qual", "invalid key", "--format", "json"});
  const Value json = Value::parse(qualifier.out);
  EXPECT_EQ(json["count"], 2);
  // B comes first because JSON output keeps the artifact's order, in which B precedes A. The table
  // would put A first, since OPEN sorts before WRITE.
  EXPECT_EQ(json["filtered_variations"][0]["id"], "B");
  EXPECT_EQ(json["covered"], 1);
  EXPECT_EQ(json["partial"], 1);
  EXPECT_EQ(json["gap"], 0);
  EXPECT_THAT(qualifier.out, EndsWith("}\n"));
}

TEST_F(CoverageProgram, StatusFilesAndFallback) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } missing_cases[] = {
      {{"status"}, 1, "Error: io-coverage.json not found. Run 'generate' first.\n"},
      {{"status", "--artifact", "./io-coverage.json"},
       1,
       "Error: io-coverage.json not found. Run 'generate' first.\n"},
      {{"status", "--artifact", "old.json"},
       1,
       "Error: old.json not found. Run 'generate' first.\n"},
  };
  // These must run before io-coverage.json is written below, as the file's presence would turn the
  // old.json error into a fallback. Writing the default name as ./io-coverage.json gives the same
  // message, so the path is tidied before it is printed.
  for (const auto& c : missing_cases) {
    const ProgramRun result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
  }
  // An artifact without a variations list is accepted and counts as empty.
  write("io-coverage.json", "{}");
  // The doubled slash is reduced to one in the note. The note shares standard output with the
  // JSON, so the text is compared whole and not parsed.
  const ProgramRun fallback = run({"status", "--artifact", "sub//old.json", "--format", "json"});
  EXPECT_EQ(fallback.status, 0);
  EXPECT_EQ(fallback.out,
            "Note: sub/old.json not found; falling back to io-coverage.json\n"
            "{\n  \"filtered_variations\": [],\n  \"count\": 0,\n  \"covered\": 0,\n"
            "  \"partial\": 0,\n  \"gap\": 0\n}\n");
  // The fallback is for a file that doesn't exist. io-coverage.json is present by now, yet a file
  // or folder that exists but can't be used must give an error.
  write("list.json", "[1]");
  write("bad.json", "{");
  std::filesystem::create_directory(folder_.path() / "folder.json");
  const struct {
    const char* file;
    std::string out;
  } bad_cases[] = {
      {"list.json", "Error: list.json does not contain a coverage artifact object\n"},
      {"bad.json",
       "Error: bad.json is not valid JSON: Expecting property name enclosed in double quotes: "
       "line 1 column 2 (char 1)\n"},
      {"folder.json", "Error: cannot read folder.json: [Errno 21] Is a directory: 'folder.json'\n"},
  };
  for (const auto& c : bad_cases) {
    const ProgramRun result = run({"status", "--artifact", c.file});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
  }
  // A null id passes the loading step and fails later, so the message appears on standard error
  // and not among the ordinary ones on standard output.
  write("null-id.json", artifact_with(R"({"id": null, "verb": "OPEN", "status": "gap"})"));
  const ProgramRun null_id = run({"status", "--artifact", "null-id.json"});
  EXPECT_EQ(null_id.status, 1);
  EXPECT_THAT(null_id.err, HasSubstr("unhandled error"));
}

TEST_F(CoverageProgram, ValidateAndRender) {
  generate();
  const ProgramRun valid = run({"validate", "--artifact", "io-coverage.json"});
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.out, "\u2713 Artifact is valid: io-coverage.json\n");

  // Starts from a valid artifact and breaks two separate places, so the checks below show that
  // validation goes on after its first error and gives the path of each one.
  Value broken = Value::parse(read_file(folder_.path() / "io-coverage.json"));
  broken["variations"][1]["status"] = "done";
  broken["summary"]["OPEN"] = 5;
  write("broken.json", broken.dump());
  const ProgramRun invalid = run({"validate", "--art", "broken.json"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_THAT(invalid.out, StartsWith("\u2717 Validation errors in broken.json:\n  - $"));
  EXPECT_THAT(invalid.out, HasSubstr("  - $.variations[1].status: "));
  EXPECT_THAT(invalid.out, HasSubstr("  - $.summary: "));

  const ProgramRun markdown = run({"render", "--input", "io-coverage.json"});
  EXPECT_EQ(markdown.status, 0);
  EXPECT_THAT(markdown.out, StartsWith("# IO Coverage Report\n"));
  EXPECT_THAT(markdown.out, HasSubstr("| READ-B | READ |"));
  EXPECT_THAT(markdown.out, EndsWith("|\n"));
  // Together with the line above, this pins the output to exactly one newline after the table.
  EXPECT_THAT(markdown.out, testing::Not(EndsWith("\n\n")));

  // Uses shortened option names again, this time together with an output file, where standard
  // output holds just the confirmation.
  const ProgramRun to_file =
      run({"render", "--in", "io-coverage.json", "--form", "csv", "--out", "report.csv"});
  EXPECT_EQ(to_file.out, "Output written to: report.csv\n");
  const std::string csv = read_file(folder_.path() / "report.csv");
  EXPECT_THAT(csv, StartsWith("id,verb,organization,access_mode,qualifiers,status,"));
  // Rows end in a carriage return and a line feed. The catalog has no organization or access_mode
  // column, so those two fields are empty.
  EXPECT_THAT(csv, HasSubstr("\r\nREAD-B,READ,,,AT END,partial,False,,1,"));
  EXPECT_THAT(csv, HasSubstr(",\"x, y\"\r\n"));
  // Standard output gets one more newline than the file, on top of the line ending of the last
  // row.
  EXPECT_EQ(run({"render", "--input", "io-coverage.json", "--format", "csv"}).out, csv + "\n");

  const ProgramRun summary = run({"render", "--input", "io-coverage.json", "--format", "summary"});
  EXPECT_THAT(summary.out, StartsWith("IO coverage: 33.33% (1 of 3 variations covered)\n"));

  // The closing brace stands at offset 6 where a value is expected, hence column 7. Render words
  // this error differently from status and generate.
  write("bad.json", "{\"a\": }");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } failures[] = {
      {{"render", "--input", "io-coverage.json", "--format", "csv", "--output", "out/report.csv"},
       "Error: [Errno 2] No such file or directory: 'out/report.csv'\n"},
      {{"render", "--input", "none.json"},
       "Error: [Errno 2] No such file or directory: 'none.json'\n"},
      {{"render", "--input", "bad.json"},
       "Error: Invalid JSON in bad.json: Expecting value: line 1 column 7 (char 6)\n"},
  };
  for (const auto& c : failures) {
    const ProgramRun result = run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
  }
  // Unlike generate, render doesn't create the output's parent folder.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "out"));
}

// The commands must not pick up modules from the folder they are started in. The artifact is
// generated first, so only validate and render run with the planted files in place.
TEST_F(CoverageProgram, ScriptsPlantedInTheWorkingFolderAreNotLoaded) {
  generate();
  for (const char* planted :
       {"scripts/validate_io_coverage.so", "tools/io_coverage/render_markdown.so",
        "render_markdown.so", "validate_io_coverage.so"}) {
    // Loading this text as a library would fail, so a command that succeeds can't have used it.
    write(planted, "not a shared library");
  }
  const ProgramRun valid = run({"validate", "--artifact", "io-coverage.json"});
  // The error text is added to the failure message because it would name a module that couldn't be
  // loaded.
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_EQ(valid.out, "\u2713 Artifact is valid: io-coverage.json\n");
  const ProgramRun rendered = run({"render", "--input", "io-coverage.json", "--format", "summary"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_THAT(rendered.out, StartsWith("IO coverage: 33.33%"));
}

// Repeats the main commands on a copy installed under another prefix, then removes one module from
// that copy to see how its absence is reported.
TEST_F(CoverageProgram, InstalledCopyWorks) {
  TempFolder prefix;
  // The quotes keep paths with spaces in one piece. Only standard output is discarded, so errors
  // from the installation still reach the test log.
  const std::string command = "cmake --install '" +
                              ostrevan::test_support::build_folder().string() + "' --prefix '" +
                              prefix.path().string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Has to be set before generate(), or the artifact would come from the build tree's program.
  program_ = prefix.path() / "bin" / "ostrevan-coverage";
  ASSERT_TRUE(std::filesystem::exists(program_));

  generate();
  EXPECT_EQ(run({"status", "--verb", "READ"}).status, 0);
  EXPECT_EQ(run({"validate", "--artifact", "io-coverage.json"}).out,
            "\u2713 Artifact is valid: io-coverage.json\n");
  EXPECT_THAT(run({"render", "--input", "io-coverage.json"}).out,
              StartsWith("# IO Coverage Report\n"));

  // Searched for by name, so the test doesn't depend on where under the prefix the modules are
  // installed.
  std::filesystem::path validator;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix.path())) {
    if (entry.path().filename() == "validate_io_coverage.so") validator = entry.path();
  }
  // Also covers a search that found nothing: the path is then empty, its parent's name isn't
  // "scripts", and the test stops before removing anything.
  ASSERT_EQ(validator.parent_path().filename(), "scripts");
  // Only the copy under the temporary prefix is deleted, so other tests that run from the build
  // tree aren't affected.
  std::filesystem::remove(validator);
  // The artifact is still the valid one from above, so the missing module is the only reason to
  // fail. The message names it by folder and file name joined with a dot, and no result is printed
  // on standard output.
  const ProgramRun missing = run({"validate", "--artifact", "io-coverage.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(missing.err, HasSubstr("No module named 'scripts.validate_io_coverage'"));
}

}  // namespace
