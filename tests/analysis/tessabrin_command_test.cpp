// The reporter's program, run in a temporary folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/coverage_test_support.hpp"

namespace {

using ostrevan::test_support::ProgramRun;
using ostrevan::test_support::TempFolder;
using ostrevan::test_support::write_text;
using testing::HasSubstr;
using testing::StartsWith;

// googletest builds a new fixture for each test, so each starts in an empty folder. The program
// runs inside that folder, which is why arguments and expected messages can use plain relative
// names.
class TessabrinProgram : public testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& args) {
    return ostrevan::test_support::run_program(
        ostrevan::test_support::build_folder() / "bin" / "ostrevan-tessabrin", args,
        folder_.path());
  }
  void write(const std::string& name, const std::string& text) {
    write_text(folder_.path() / name, text);
  }

  TempFolder folder_;
};

TEST_F(TessabrinProgram, RejectedCommandLines) {
  // In turn: no arguments, the required option missing, the option without its value, and an
  // unknown option. All give status 2 and write to the error stream only, while a run that starts
  // and then fails gives 1.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--validate-only"}, {"--pytest-results"}, {"--pytest-results", "r", "--bogus"}}) {
    const ProgramRun result = run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, StartsWith("usage: ostrevan-tessabrin"));
    EXPECT_EQ(result.out, "");
  }
  const ProgramRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Generate IO coverage reports for Ostrevan"));
  EXPECT_THAT(help.out, HasSubstr("Only validate existing artifact, do not generate"));
}

TEST_F(TessabrinProgram, ValidateOnly) {
  const struct {
    std::vector<std::string> args;
    const char* artifact;  // written to checked.json when not null
    int status;
    const char* out;
  } cases[] = {
      {{"--pytest-results", "none.json", "--validate-only"},
       nullptr,
       1,
       "Error: Artifact not found: io-coverage.json\n"},
      {{"--pytest-results", "none.json", "--validate-only", "--output", "./missing.json"},
       nullptr,
       1,
       "Error: Artifact not found: ./missing.json\n"},
      {{"--pytest", "none.json", "--validate", "--out", "checked.json", "--catalog", "no.csv"},
       "{}",
       0,
       "Artifact is valid!\n"},
      {{"--pytest-results", "none.json", "--validate-only", "--output", "checked.json"},
       R"({"total_variations": 1, "summary": {"OPEN": 1}, "generated_at": "2024-05-01T08:00:00",
           "variations": [{"id": "OPEN-A", "verb": "OPEN", "status": "done"}]})",
       1,
       "Validation errors (2):\n"
       "  - generated_at should end with 'Z' (ISO 8601 UTC)\n"
       "  - Variation OPEN-A has invalid status: done. Must be one of: "
       "['covered', 'partial', 'gap', 'unsupported']\n"},
  };
  for (const auto& c : cases) {
    // checked.json stays in the folder from case to case and is overwritten when needed. The cases
    // without an artifact ask for names that this test does not create.
    if (c.artifact) write("checked.json", c.artifact);
    const ProgramRun result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.out;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  // Violations found by validation are listed on standard output. An artifact that cannot be built
  // at all, here because of an unknown member, is reported on the error stream instead, with the
  // same status 1.
  write("checked.json", R"({"extra": 1})");
  const ProgramRun unknown_member =
      run({"--pytest-results", "r.json", "--validate-only", "--output", "checked.json"});
  EXPECT_EQ(unknown_member.status, 1);
  EXPECT_EQ(unknown_member.out, "");
  EXPECT_THAT(unknown_member.err, HasSubstr("'extra'"));
}

TEST_F(TessabrinProgram, Generate) {
  // The results stay the same for each catalog. They cover OPEN-A and READ-B, so adding WRITE-C
  // gives 2 of 3, 66.67%; with an empty catalog they match no variation and the figure is 0.0%.
  write("results.json", R"({"tests": [{"id": "t::OPEN-A", "status": "passed"},
                                      {"id": "t::READ-B", "status": "passed"}]})");
  const struct {
    const char* catalog;
    int status;
    const char* out;
  } cases[] = {
      {"id,verb\nOPEN-A,OPEN\nREAD-B,READ\nWRITE-C,WRITE\n", 0,
       "Coverage report generated: out/cov.json\nCoverage: 66.67%\n  Covered: 2/3\n  Gaps: 1\n"},
      {"id,verb\n", 0,
       "Coverage report generated: out/cov.json\nCoverage: 0.0%\n  Covered: 0/0\n  Gaps: 0\n"},
      {"id,verb\nOPEN-A,OPEN\nX,\n", 1,
       "Report generation failed:\n  - Variation X missing 'verb'\n"},
  };
  for (const auto& c : cases) {
    write("catalog.csv", c.catalog);
    // Removing the folder makes the file check below prove that this run wrote the report and
    // created its folder, the failing run included.
    std::filesystem::remove_all(folder_.path() / "out");
    const ProgramRun result = run({"--pytest-results", "results.json", "--catalog", "catalog.csv",
                                   "--output", "out/cov.json"});
    EXPECT_EQ(result.status, c.status) << c.catalog;
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "out/cov.json"));
  }
  // A missing catalog ends the run with an error on the error stream, unlike a report that fails
  // validation, whose errors go to standard output.
  const ProgramRun missing = run({"--pytest-results", "results.json", "--catalog", "no.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(missing.err, HasSubstr("Catalog not found: no.csv"));
}

}  // namespace
