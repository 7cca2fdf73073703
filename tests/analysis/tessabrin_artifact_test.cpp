/*
 * Checks the coverage artifact from its making to its saving. Most tests fill a reporter's
 * variations and test results directly, so generate_artifact runs without catalog or results
 * files; the artifact is then compared as JSON, passed to validate_artifact or written with
 * save_artifact. A stepping clock stands in for the real one where time stamps are compared. Tests
 * that touch files first make a temporary folder the working folder, since they use relative
 * paths. The failure tests share a fixture that saves a good artifact beforehand and then checks
 * that it survived.
 */
#include <signal.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/coverage_test_support.hpp"
#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/version.hpp"
#include "support/files.hpp"

namespace {

using ostrevan::analysis::IoCoverageArtifact;
using ostrevan::analysis::IoVariationCoverage;
using ostrevan::analysis::Tessabrin;
using ostrevan::core::exceptions::TypeError;
using ostrevan::core::exceptions::ValueError;
using ostrevan::core::json::Value;
using ostrevan::test_support::read_file;
using ostrevan::test_support::TempFolder;
using ostrevan::test_support::WorkingFolder;
using ostrevan::test_support::write_text;
using std::chrono::microseconds;
using std::chrono::system_clock;

// 2024-05-01T08:00:00Z
const system_clock::time_point kEpochOfTests = system_clock::from_time_t(1714550400);

// A clock that advances 250 ms on every reading.
Tessabrin::Clock stepping_clock() {
  // The count sits behind a shared pointer so that copies of the clock continue one sequence. The
  // first reading is the epoch itself and the second 250 ms later, so one more reading in the code
  // under test shifts the stamps that follow it.
  auto readings = std::make_shared<int>(0);
  return [readings] { return kEpochOfTests + std::chrono::milliseconds(250 * (*readings)++); };
}

IoVariationCoverage variation(std::string id, std::string verb, std::string status = "PENDING") {
  // The notes member is left to its default; tests that need a note set it on the returned record.
  return {.variation_id = std::move(id),
          .verb = std::move(verb),
          .organization = "SEQUENTIAL",
          .access_mode = "SEQUENTIAL",
          .qualifiers = "",
          .status = std::move(status),
          .requires_fd = false,
          .ibm_reference = ""};
}

Value test_entry(const char* status) {
  Value entry = Value::object();
  entry["test_id"] = "t";
  entry["status"] = status;
  return entry;
}

// A reporter whose variations have the given tests (one status text per test).
Tessabrin reporter_with(
    const std::vector<std::pair<IoVariationCoverage, std::vector<const char*>>>& rows) {
  // Both paths are only kept as text here and nothing loads them, so the files need not exist.
  Tessabrin reporter("catalog.csv", "schema.json");
  reporter.clock = stepping_clock();
  for (const auto& [record, statuses] : rows) {
    reporter.variations.push_back(record);
    // Leaves a variation without tests with no group at all, so that it is judged as untested.
    if (statuses.empty()) continue;
    // The id is dereferenced without a check, so each row that has tests must also have an id.
    auto& group = reporter.test_results.group(*record.variation_id);
    for (const char* status : statuses)
      group.push_back(test_entry(status));
  }
  return reporter;
}

TEST(TessabrinArtifact, GoldenArtifactFromCatalogAndResults) {
  const std::string fixtures = std::string(OSTREVAN_FIXTURES_DIR) + "/tessabrin/golden";
  TempFolder folder;
  for (const char* name : {"catalog.csv", "results.json"}) {
    // The inputs are copied and then named by relative paths, because the artifact records the
    // catalog path as it was given. An absolute path would make the expected text depend on the
    // machine.
    write_text(folder.path() / name, read_file(fixtures + "/" + name));
  }
  WorkingFolder here(folder.path());
  Tessabrin reporter("catalog.csv");
  reporter.clock = stepping_clock();
  const Value result = reporter.generate_report("results.json", "out/io-coverage.json");
  // One covered variation out of five gives 20.0.
  EXPECT_EQ(result.dump(),
            R"({"success":true,"output_path":"out/io-coverage.json","coverage_percent":20.0,)"
            R"("covered_variations":1,"total_variations":5,"gap_variations":1,)"
            R"("validation_errors":[]})");
  std::string expected = read_file(fixtures + "/io-coverage.json");
  const std::string placeholder = "@PARSER_VERSION@";
  // The golden file holds a placeholder for the version, so a new release needs no new fixture. If
  // the placeholder is missing, find returns npos and replace throws std::out_of_range, which
  // fails the test.
  expected.replace(expected.find(placeholder), placeholder.size(), ostrevan::kVersion);
  EXPECT_EQ(read_file("out/io-coverage.json"), expected);
}

TEST(TessabrinArtifact, CoverageStatusRule) {
  // The catalog status matters only when it says unsupported, whatever its case and surrounding
  // white space, including the non-breaking and the ideographic space; then it outranks the tests.
  // Otherwise no tests means gap, all tests exactly "passed" means covered, and any other mix
  // means partial, even when none passed. A catalog status of "covered" counts for nothing, and
  // "unsupported-later" is no match because the whole word is compared.
  const struct {
    const char* catalog_status;
    std::vector<const char*> tests;
    const char* status;
  } cases[] = {
      {"PENDING", {"passed", "passed"}, "covered"},
      {"PENDING", {"passed", "failed"}, "partial"},
      {"PENDING", {"failed", "skipped"}, "partial"},
      {"PENDING", {"PASSED"}, "partial"},
      {"PENDING", {"unknown"}, "partial"},
      {"PENDING", {}, "gap"},
      {"covered", {}, "gap"},
      {"  Unsupported \t", {"passed"}, "unsupported"},
      {"UNSUPPORTED", {}, "unsupported"},
      {"\xc2\xa0unsupported\xe3\x80\x80", {}, "unsupported"},
      {"unsupported-later", {}, "gap"},
  };
  for (const auto& c : cases) {
    const Tessabrin reporter = reporter_with({{variation("V", "OPEN", c.catalog_status), c.tests}});
    const IoCoverageArtifact artifact = reporter.generate_artifact();
    const Value& entry = artifact.variations.at(0);
    EXPECT_EQ(entry["status"], c.status) << c.catalog_status;
    EXPECT_EQ(entry["tests"].size(), c.tests.size());
    // An unsupported variation keeps its list of tests but gets no last_tested stamp, so that
    // member follows the resulting status and not the presence of tests.
    const bool tested = std::string(c.status) == "covered" || std::string(c.status) == "partial";
    EXPECT_EQ(entry["last_tested"].is_string(), tested) << c.catalog_status;
  }
}

TEST(TessabrinArtifact, CoveragePercentages) {
  // Unsupported variations stay in the divisor, so 1 covered and 1 unsupported give 50.0. 1 of 32
  // is exactly 3.125 and the tie goes to the even digit, 3.12. 23 of 160 gives 14.37 because the
  // quotient is taken first and, times 100, lands just below 14.375; multiplying first would give
  // an exact tie and 14.38.
  const struct {
    int covered;
    int gaps;
    int unsupported;
    const char* percent;
  } cases[] = {{1, 2, 0, "33.33"}, {2, 1, 0, "66.67"},    {1, 7, 0, "12.5"},
               {1, 31, 0, "3.12"}, {23, 137, 0, "14.37"}, {3, 0, 0, "100.0"},
               {0, 0, 4, "0.0"},   {0, 0, 0, "0.0"},      {1, 0, 1, "50.0"}};
  for (const auto& c : cases) {
    std::vector<std::pair<IoVariationCoverage, std::vector<const char*>>> rows;
    int n = 0;
    // The running number gives each row its own id. Tests are grouped by id, so a repeated one
    // would mix the results of two rows. After the three calls it also equals the expected total.
    const auto add = [&](int count, const char* status, std::vector<const char*> tests) {
      for (int i = 0; i < count; ++i) {
        rows.push_back({variation("V" + std::to_string(n++), "OPEN", status), tests});
      }
    };
    add(c.covered, "PENDING", {"passed"});
    add(c.gaps, "PENDING", {});
    // These rows carry a passed test on purpose, to show that it does not raise the covered count.
    add(c.unsupported, "unsupported", {"passed"});
    const IoCoverageArtifact artifact = reporter_with(rows).generate_artifact();
    // Compared as text, because 100.0 and 0.0 must keep their decimal point in the JSON.
    EXPECT_EQ(ostrevan::core::json::dumps(artifact.coverage_percent), c.percent)
        << c.covered << " of " << n;
    EXPECT_EQ(artifact.total_variations, n);
    EXPECT_EQ(artifact.covered_variations, c.covered);
    EXPECT_EQ(artifact.gap_variations, c.gaps);
    EXPECT_EQ(artifact.unsupported_variations, c.unsupported);
  }
}

TEST(TessabrinArtifact, EmptyCatalogGivesAnEmptyValidArtifact) {
  const Tessabrin reporter = reporter_with({});
  const IoCoverageArtifact artifact = reporter.generate_artifact();
  // The stamp is the clock's first reading, a whole second, and so has no fraction. The percentage
  // is 0.0 although there is nothing to divide by.
  EXPECT_EQ(artifact.to_dict().dump(),
            R"({"version":"1.0.0","generated_at":"2024-05-01T08:00:00Z","parser_version":")" +
                std::string(ostrevan::kVersion) +
                R"(","total_variations":0,"covered_variations":0,"partial_variations":0,)"
                R"("gap_variations":0,"unsupported_variations":0,"coverage_percent":0.0,)"
                R"("variations":[],"summary":{},"metadata":{"catalog_path":"catalog.csv",)"
                R"("schema_path":"schema.json","generator":"Tessabrin"}})");
  EXPECT_TRUE(Tessabrin::validate_artifact(artifact).empty());
}

TEST(TessabrinArtifact, SummaryCountsVerbsInFirstSeenOrder) {
  // Each variation counts under its verb whatever its status, the unsupported one too. The counts
  // therefore add up to the total of 3, as validate_artifact demands.
  const IoCoverageArtifact artifact = reporter_with({{variation("A", "WRITE"), {}},
                                                     {variation("B", "OPEN", "unsupported"), {}},
                                                     {variation("C", "WRITE"), {"passed"}}})
                                          .generate_artifact();
  EXPECT_EQ(artifact.summary.dump(), R"({"WRITE":2,"OPEN":1})");
}

TEST(TessabrinArtifact, TimeStamps) {
  using ostrevan::analysis::detail::utc_timestamp;
  // The fraction is left out when it is zero and otherwise has six digits.
  EXPECT_EQ(utc_timestamp(kEpochOfTests), "2024-05-01T08:00:00Z");
  EXPECT_EQ(utc_timestamp(kEpochOfTests + microseconds(250000)), "2024-05-01T08:00:00.250000Z");
  EXPECT_EQ(utc_timestamp(kEpochOfTests + microseconds(1)), "2024-05-01T08:00:00.000001Z");
  // Less than a microsecond is cut off, not rounded up, so 999 ns leaves no fraction.
  EXPECT_EQ(utc_timestamp(kEpochOfTests + std::chrono::nanoseconds(999)), "2024-05-01T08:00:00Z");
  // Times before 1970 must round down to the second: one microsecond before the epoch is second -1
  // plus 999999 microseconds. Cutting towards zero would put it in the wrong second.
  EXPECT_EQ(utc_timestamp(system_clock::from_time_t(0) - microseconds(1)),
            "1969-12-31T23:59:59.999999Z");
}

TEST(TessabrinArtifact, ValidationTexts) {
  const auto artifact_of = [](const char* json) {
    return IoCoverageArtifact::from_dict(Value::parse(json));
  };
  const std::string choices = ". Must be one of: ['covered', 'partial', 'gap', 'unsupported']";
  // Absent members take defaults that pass, so each case can state only what its rule needs. The
  // variation cases carry a matching summary to keep the sum rule quiet. Sums accept fractions and
  // booleans: 1.5 + true is 2.5. An id of 0 or "" counts as missing, yet still appears in the
  // later texts, hence the double space in "Variation  missing". An empty or zero generated_at is
  // not checked at all.
  const struct {
    const char* artifact;
    std::vector<std::string> errors;
  } cases[] = {
      {R"({})", {}},
      {R"({"generated_at": "2024-05-01T08:00:00+00:00"})",
       {"generated_at should end with 'Z' (ISO 8601 UTC)"}},
      {R"({"generated_at": "", "coverage_percent": 100})", {}},
      {R"({"coverage_percent": 0})", {}},
      {R"({"coverage_percent": 100.01})", {"coverage_percent must be between 0 and 100"}},
      {R"({"coverage_percent": -0.5})", {"coverage_percent must be between 0 and 100"}},
      {R"({"total_variations": -1, "summary": {"OPEN": -1}})",
       {"total_variations cannot be negative"}},
      {R"({"total_variations": 6, "summary": {"OPEN": 2, "READ": 3}})",
       {"Summary count (5) does not match total_variations (6)"}},
      {R"({"total_variations": 2.0, "summary": {"OPEN": 1, "READ": 1.0}})", {}},
      {R"({"total_variations": 3, "summary": {"OPEN": 1.5, "READ": true}})",
       {"Summary count (2.5) does not match total_variations (3)"}},
      {R"({"total_variations": 1, "summary": {"X": 1}, "variations": [
          {"id": "", "verb": "", "status": "gap"}]})",
       {"Variation missing required 'id' field", "Variation  missing 'verb'"}},
      {R"({"total_variations": 1, "summary": {"X": 1}, "variations": [{}]})",
       {"Variation missing required 'id' field", "Variation None missing 'verb'",
        "Variation None has invalid status: None" + choices}},
      {R"({"total_variations": 2, "summary": {"X": 2}, "variations": [
          {"id": "X", "verb": "OPEN", "status": "done"},
          {"id": 0, "verb": "OPEN", "status": "Covered"}]})",
       {"Variation X has invalid status: done" + choices, "Variation missing required 'id' field",
        "Variation 0 has invalid status: Covered" + choices}},
      {R"({"total_variations": 1, "summary": {"X": 1}, "generated_at": "2024",
          "variations": [{"id": "V", "verb": "OPEN", "status": "bad"}]})",
       {"generated_at should end with 'Z' (ISO 8601 UTC)",
        "Variation V has invalid status: bad" + choices}},
      {R"({"variations": "", "generated_at": 0})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tessabrin::validate_artifact(artifact_of(c.artifact)), c.errors) << c.artifact;
  }
}

TEST(TessabrinArtifact, ValuesTheCheckCannotUseFailTheCheck) {
  // A value of an unusable kind throws and adds no text to the error list. Compare the number 5
  // here with the 0 accepted above: only a generated_at that is not empty or zero gets as far as
  // the check.
  for (const char* json :
       {R"({"generated_at": 5})", R"({"total_variations": null})", R"({"total_variations": "3"})",
        R"({"coverage_percent": [1]})", R"({"variations": [1]})", R"({"variations": {"a": 1}})",
        R"({"variations": 1})", R"({"summary": []})", R"({"summary": {"OPEN": "1"}})"}) {
    EXPECT_THROW(Tessabrin::validate_artifact(IoCoverageArtifact::from_dict(Value::parse(json))),
                 TypeError)
        << json;
  }
  // Unknown members and anything but an object are already refused while the artifact is built
  // from JSON, before any validation.
  EXPECT_THROW(IoCoverageArtifact::from_dict(Value::parse(R"({"extra": 1})")), TypeError);
  EXPECT_THROW(IoCoverageArtifact::from_dict(Value::parse("[]")), TypeError);
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(TessabrinSave, AsciiTextWithoutFinalLineBreakAndFoldersCreated) {
  TempFolder folder;
  WorkingFolder here(folder.path());
  IoVariationCoverage record = variation("V", "OPEN");
  record.notes = "caf\xc3\xa9 \xf0\x9f\x98\x80";
  const Tessabrin reporter = reporter_with({{record, {}}});
  const IoCoverageArtifact artifact = reporter.generate_artifact();
  // The first path has no folder part and the second needs two new levels; the same artifact must
  // give the same bytes in both places.
  reporter.save_artifact(artifact, "plain.json");
  reporter.save_artifact(artifact, "out/a/b.json");
  EXPECT_TRUE(std::filesystem::is_directory("out/a"));
  const std::string text = read_file("out/a/b.json");
  EXPECT_EQ(text, read_file("plain.json"));
  EXPECT_NE(text.find(R"("notes": "caf\u00e9 \ud83d\ude00")"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  for (const char c : text)
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~'));
  // Reading the text back shows that escaping and indentation lost nothing.
  EXPECT_EQ(Value::parse(text), artifact.to_dict());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2);  // plain.json and out: no temporary file left behind
}

// Gives each test a folder that already holds a good artifact, which a failed save must not harm.
// A test provokes the failure and then calls expect_previous_artifact_intact. Members are
// destroyed in reverse order, so here_ goes before folder_, the folder it refers to.
class SaveFailure : public testing::Test {
 protected:
  void SetUp() override {
    here_ = std::make_unique<WorkingFolder>(folder_.path());
    reporter_.save_artifact(reporter_.generate_artifact(), "io-coverage.json");
    previous_ = read_file("io-coverage.json");
    // Without text here, the later comparison could pass by matching one empty string with
    // another.
    ASSERT_FALSE(previous_.empty());
  }

  // The artifact file is as it was and nothing else was left in the folder.
  void expect_previous_artifact_intact() {
    EXPECT_EQ(read_file("io-coverage.json"), previous_);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is not defined, so the names are compared without regard to it. A temporary
    // file left behind shows up as an extra name.
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(expected_names_));
  }

  TempFolder folder_;
  std::unique_ptr<WorkingFolder> here_;
  Tessabrin reporter_ = reporter_with({{variation("V", "OPEN"), {"passed"}}});
  std::string previous_;
  std::vector<std::string> expected_names_{"io-coverage.json"};
};

TEST_F(SaveFailure, WriteFailingPartWayLeavesThePreviousArtifact) {
  IoVariationCoverage large = variation("LARGE", "WRITE");
  // The note alone has 65536 bytes, far above the limit of 4096 set below, so the save cannot fit.
  large.notes = std::string(1 << 16, 'n');
  Tessabrin reporter = reporter_with({{large, {}}});
  // A file-size limit makes write() fail as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
  // the soft one again afterwards.
  small.rlim_cur = 4096;
  // Must come before the limit is lowered: by default SIGXFSZ ends the process, whereas with the
  // signal ignored write() fails with EFBIG.
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    reporter.save_artifact(reporter.generate_artifact(), "io-coverage.json");
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The limit is lifted before anything is checked, because it holds for the whole process and
  // would also hit other files written by the test program.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous_handler);
  EXPECT_THAT(error, testing::StartsWith("[Errno 27] File too large: "));
  expect_previous_artifact_intact();
}

TEST_F(SaveFailure, NonFiniteNumberIsRefusedBeforeWriting) {
  IoCoverageArtifact artifact = reporter_.generate_artifact();
  // JSON has no way to write infinity or NaN, so the artifact must be refused as a whole. The
  // intact check at the end shows that the old file was not opened for writing or replaced first.
  artifact.variations[0]["tests"][0]["duration"] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(reporter_.save_artifact(artifact, "io-coverage.json"), ValueError);
  artifact.variations[0]["tests"][0]["duration"] = std::nan("");
  EXPECT_THROW(reporter_.save_artifact(artifact, "io-coverage.json"), ValueError);
  expect_previous_artifact_intact();
}

TEST_F(SaveFailure, FolderInPlaceOfTheTargetIsLeftAlone) {
  std::filesystem::create_directories("taken/inside");
  // The folder is now an expected name, so the intact check still finds any other leftover.
  expected_names_.push_back("taken");
  EXPECT_THAT([&] { reporter_.save_artifact(reporter_.generate_artifact(), "taken"); },
              testing::Throws<ostrevan::analysis::OSError>());
  EXPECT_TRUE(std::filesystem::is_directory("taken/inside"));
  expect_previous_artifact_intact();
}

TEST(TessabrinReport, ViolationsAreReturnedAndTheFileIsWrittenAnyway) {
  TempFolder folder;
  WorkingFolder here(folder.path());
  // The last row holds two empty cells. It still becomes a variation, which gives one covered out
  // of two, 50.0, and both violations.
  write_text("catalog.csv", "id,verb\nOPEN-A,OPEN\n,\n");
  write_text("results.json", R"({"tests": [{"id": "t::OPEN-A", "status": "passed"}]})");
  Tessabrin reporter("catalog.csv");
  const Value result = reporter.generate_report("results.json", "io-coverage.json");
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["validation_errors"], Value::parse(R"(["Variation missing required 'id' field",
                             "Variation  missing 'verb'"])"));
  EXPECT_EQ(result["coverage_percent"], 50.0);
  // A report that fails validation is still saved; the success member alone tells the caller about
  // it.
  const Value written = Value::parse(read_file("io-coverage.json"));
  EXPECT_EQ(written["total_variations"], 2);
  EXPECT_EQ(written["variations"][0]["status"], "covered");
}

}  // namespace
