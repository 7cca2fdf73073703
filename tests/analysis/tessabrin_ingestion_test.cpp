/*
 * Checks how a reporter finds its catalog, reads the catalog and the test-run results, and ties
 * each test to a variation. Files are written to a temporary folder and loaded, and then the
 * reporter's public fields are inspected. load_catalog should run before load_pytest_results: a
 * test whose id holds no verb pattern is looked up among the catalog ids, so these must be present
 * by then. The two loaders treat earlier data differently when they fail, and the tests fix that
 * difference. The rules for test types and variation ids are also tried on their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/coverage_test_support.hpp"
#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"

namespace {

using ostrevan::analysis::IoVariationCoverage;
using ostrevan::analysis::OSError;
using ostrevan::analysis::Tessabrin;
using ostrevan::core::charset::UnicodeDecodeError;
using ostrevan::core::exceptions::FileNotFoundError;
using ostrevan::core::exceptions::JSONDecodeError;
using ostrevan::core::exceptions::TypeError;
using ostrevan::core::exceptions::ValueError;
using ostrevan::core::json::Value;
using ostrevan::test_support::TempFolder;
using ostrevan::test_support::WorkingFolder;
using ostrevan::test_support::write_text;

// Two columns differ in name from the fields they fill: file_organization goes to organization and
// requires_fd_clauses to requires_fd.
const char* const kCatalogHeader =
    "id,verb,file_organization,access_mode,qualifiers,status,requires_fd_clauses,ibm_reference,"
    "notes\n";

// A reporter over a catalog of the given text, loaded.
Tessabrin loaded_catalog(const TempFolder& folder, const std::string& csv) {
  write_text(folder / "catalog.csv", csv);
  Tessabrin reporter(folder / "catalog.csv");
  // The returned reporter keeps the path, so a test can rewrite the file and call load_catalog
  // again.
  reporter.load_catalog();
  return reporter;
}

void load_results(Tessabrin& reporter, const TempFolder& folder, const std::string& json) {
  write_text(folder / "results.json", json);
  reporter.load_pytest_results(folder / "results.json");
}

// Returns the text of an error of the given type. An exception of an unrelated type passes through
// and fails the test, and no exception at all gives a text that cannot match the expected one.
template <typename Error>
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "<no error>";
}

// ---------------------------------------------------------------------------------------------
// Construction and the candidate search

TEST(TessabrinConstruction, TakesTheFirstExistingCandidateAndCountsFolders) {
  // In the second case both files exist and the one in the working folder loses, since it is the
  // last candidate. In the third the catalog candidate is a folder and is still taken: the search
  // asks only whether the name exists.
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<std::string> catalog;
    std::optional<std::string> schema;
  } cases[] = {
      {{}, {}, std::nullopt, std::nullopt},
      {{"io-variation-catalog.csv", "specs/io-variation-coverage/io-variation-catalog.csv"},
       {},
       "specs/io-variation-coverage/io-variation-catalog.csv",
       std::nullopt},
      {{"io-coverage-schema.json"},
       {"specs/archive/001-io-variation-coverage/io-variation-catalog.csv"},
       "specs/archive/001-io-variation-coverage/io-variation-catalog.csv",
       "io-coverage-schema.json"},
      {{"contracts/io-coverage-schema.json",
        "specs/001-io-variation-coverage/contracts/io-coverage-schema.json",
        "specs/001-io-variation-coverage/io-variation-catalog.csv"},
       {},
       "specs/001-io-variation-coverage/io-variation-catalog.csv",
       "contracts/io-coverage-schema.json"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const auto& file : c.files)
      write_text(folder.path() / file, "x");
    for (const auto& sub : c.folders)
      std::filesystem::create_directories(folder.path() / sub);
    WorkingFolder here(folder.path());
    // An empty path is treated like an absent one, and both start the search.
    for (const std::optional<std::string>& given :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
      // Built while the temporary folder is the working folder, because the candidates are
      // relative paths.
      const Tessabrin reporter(given, given);
      EXPECT_EQ(reporter.catalog_path, c.catalog);
      EXPECT_EQ(reporter.schema_path, c.schema);
      EXPECT_TRUE(reporter.variations.empty() && reporter.test_results.empty());
    }
  }
}

TEST(TessabrinConstruction, MissingCatalogIsReportedByTheSearchAndByLoading) {
  TempFolder folder;
  WorkingFolder here(folder.path());
  // The message lists the candidates in the order in which they are tried, so this also fixes
  // their priority.
  EXPECT_EQ(message_of<FileNotFoundError>([] { Tessabrin::_find_catalog_path(); }),
            "Could not find IO variation catalog. Searched: "
            "['specs/001-io-variation-coverage/io-variation-catalog.csv', "
            "'specs/io-variation-coverage/io-variation-catalog.csv', "
            "'specs/archive/001-io-variation-coverage/io-variation-catalog.csv', "
            "'io-variation-catalog.csv']");
  EXPECT_EQ(message_of<FileNotFoundError>([] { Tessabrin::_find_schema_path(false); }),
            "Could not find coverage schema. Searched: "
            "['contracts/io-coverage-schema.json', "
            "'specs/001-io-variation-coverage/contracts/io-coverage-schema.json', "
            "'specs/archive/001-io-variation-coverage/contracts/io-coverage-schema.json', "
            "'io-coverage-schema.json']");
  // Construction does not fail when the search finds nothing. The path stays absent, and the error
  // comes only on loading, with None in place of the path.
  Tessabrin searched;
  EXPECT_EQ(message_of<FileNotFoundError>([&] { searched.load_catalog(); }),
            "Catalog not found: None");
  Tessabrin given("nowhere.csv", "schema.json");
  EXPECT_EQ(given.catalog_path, "nowhere.csv");
  EXPECT_EQ(given.schema_path, "schema.json");
  EXPECT_EQ(message_of<FileNotFoundError>([&] { given.load_catalog(); }),
            "Catalog not found: nowhere.csv");
}

// ---------------------------------------------------------------------------------------------
// Catalog

TEST(TessabrinCatalog, ColumnsBecomeRecordFields) {
  TempFolder folder;
  // The quoted cells show that a comma and a line break stay part of the value. The blank line
  // gives no record, but the row of eight commas has nine empty cells and gives one.
  const Tessabrin reporter = loaded_catalog(
      folder, std::string(kCatalogHeader) +
                  "READ-SEQ-AT-END,READ,SEQUENTIAL,SEQUENTIAL,\"AT END, NOT AT END\",PENDING,"
                  "true,IGY-1,\"two\nlines\"\n"
                  "\n"
                  ",,,,,,,,\n");
  ASSERT_EQ(reporter.variations.size(), 2u);
  EXPECT_EQ(reporter.variations[0], (IoVariationCoverage{.variation_id = "READ-SEQ-AT-END",
                                                         .verb = "READ",
                                                         .organization = "SEQUENTIAL",
                                                         .access_mode = "SEQUENTIAL",
                                                         .qualifiers = "AT END, NOT AT END",
                                                         .status = "PENDING",
                                                         .requires_fd = true,
                                                         .ibm_reference = "IGY-1",
                                                         .notes = "two\nlines"}));
  // The status is empty here and not PENDING: the default stands in for a missing column, not for
  // an empty cell.
  EXPECT_EQ(reporter.variations[1], (IoVariationCoverage{.variation_id = "",
                                                         .verb = "",
                                                         .organization = "",
                                                         .access_mode = "",
                                                         .qualifiers = "",
                                                         .status = "",
                                                         .requires_fd = false,
                                                         .ibm_reference = "",
                                                         .notes = ""}));
}

TEST(TessabrinCatalog, MissingColumnsTakeDefaultsAndShortRowsLeaveCellsAbsent) {
  TempFolder folder;
  // The header has no status column, so each row gets PENDING. The row with only CLOSE ends before
  // the id cells, which leaves the id absent, a different thing from an empty one. Cells beyond
  // the header are ignored.
  const Tessabrin reporter = loaded_catalog(folder,
                                            "verb,id,id,requires_fd_clauses\n"
                                            "OPEN,first,second,TRUE\n"
                                            "CLOSE\n"
                                            "WRITE,a,b,true,extra,cells\n");
  ASSERT_EQ(reporter.variations.size(), 3u);
  const IoVariationCoverage& full = reporter.variations[0];
  EXPECT_EQ(full.variation_id, "second");  // the later of two equal headers counts
  EXPECT_EQ(full.status, "PENDING");
  EXPECT_EQ(full.organization, "");
  EXPECT_EQ(full.notes, "");
  EXPECT_TRUE(full.requires_fd);
  const IoVariationCoverage& short_row = reporter.variations[1];
  EXPECT_EQ(short_row.verb, "CLOSE");
  EXPECT_EQ(short_row.variation_id, std::nullopt);
  EXPECT_FALSE(short_row.requires_fd);
  EXPECT_EQ(short_row.status, "PENDING");
  EXPECT_EQ(reporter.variations[2].variation_id, "b");
}

TEST(TessabrinCatalog, RequiresFdIsTrueOnlyForTheWordTrue) {
  // Letter case is ignored but white space is not trimmed, so " true" counts as false.
  const struct {
    const char* cell;
    bool expected;
  } cases[] = {{"true", true}, {"TRUE", true},   {"tRuE", true}, {"yes", false},
               {"1", false},   {" true", false}, {"", false},    {"true ", false}};
  TempFolder folder;
  std::string csv = "id,requires_fd_clauses\n";
  for (const auto& c : cases)
    csv += std::string("X,") + c.cell + "\n";
  const Tessabrin reporter = loaded_catalog(folder, csv);
  // Rows and cases are matched by index below, so the sizes must agree before the loop runs.
  ASSERT_EQ(reporter.variations.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reporter.variations[i].requires_fd, cases[i].expected) << cases[i].cell;
  }
}

TEST(TessabrinCatalog, ByteOrderMarkStaysInTheFirstHeader) {
  TempFolder folder;
  // The three bytes of the mark become part of the first header, which then is no longer "id". The
  // column counts as missing and the id takes its default, an empty text, although the row says
  // OPEN-X.
  const Tessabrin reporter = loaded_catalog(folder, "\xef\xbb\xbfid,verb\nOPEN-X,OPEN\n");
  ASSERT_EQ(reporter.variations.size(), 1u);
  EXPECT_EQ(reporter.variations[0].variation_id, "");
  EXPECT_EQ(reporter.variations[0].verb, "OPEN");
}

TEST(TessabrinCatalog, ReloadingReplacesAndFailuresAreReported) {
  TempFolder folder;
  Tessabrin reporter = loaded_catalog(folder, "id\nA\nB\n");
  write_text(folder / "catalog.csv", "id\nC\n");
  reporter.load_catalog();
  ASSERT_EQ(reporter.variations.size(), 1u);
  EXPECT_EQ(reporter.variations[0].variation_id, "C");

  // The byte 0xff cannot occur in UTF-8. The load drops the earlier records before it fails and
  // does not keep the valid row A either, so the list ends up empty.
  write_text(folder / "catalog.csv", "id\nA\n\xff\n");
  EXPECT_THROW(reporter.load_catalog(), UnicodeDecodeError);
  EXPECT_TRUE(reporter.variations.empty());

  std::filesystem::create_directory(folder / "folder.csv");
  reporter.catalog_path = folder / "folder.csv";
  // Only the start is compared, because the rest holds the path of the temporary folder.
  EXPECT_THAT(message_of<OSError>([&] { reporter.load_catalog(); }),
              testing::StartsWith("[Errno 21] Is a directory: '"));
}

// ---------------------------------------------------------------------------------------------
// Test-run results

TEST(TessabrinResults, TestsAreGroupedByVariationInFileOrder) {
  TempFolder folder;
  Tessabrin reporter = loaded_catalog(folder, "id\nOPEN-A\nCUSTOM1\n");
  // An id that is present wins over nodeid even when empty, so the fourth test names no variation
  // and is dropped, and the last belongs to OPEN-A-FINAL and not to CLOSE-X. In open-a_1 the
  // underscore ends the id. CUSTOM1 has no verb and is found only through the catalog.
  load_results(reporter, folder, R"({"tests": [
      {"id": "t/test_x.py::WRITE-B"},
      {"nodeid": "t/test_x.py::open-a_1", "status": "passed", "duration": 0.5,
       "file": "t/test_x.py", "line_number": 3, "description": "d", "extra": 1},
      {"id": "t/test_x.py::check_custom1"},
      {"id": "", "nodeid": "t/test_x.py::OPEN-A"},
      {"id": "t/test_x.py::WRITE-B", "status": null},
      {"nodeid": "t/test_x.py::CLOSE-X", "id": "t/test_x.py::OPEN-A-FINAL"}]})");
  std::vector<std::string> ids;
  for (const auto& [id, entries] : reporter.test_results)
    ids.push_back(id);
  // Groups stand in the order of their first test, not in catalog order, and WRITE-B needs no
  // catalog entry to get one.
  EXPECT_EQ(ids, (std::vector<std::string>{"WRITE-B", "OPEN-A", "CUSTOM1", "OPEN-A-FINAL"}));
  EXPECT_EQ(reporter.test_results.find("WRITE-B")->size(), 2u);
  EXPECT_EQ(Value(*reporter.test_results.find("OPEN-A")),
            Value::parse(R"([{"test_id": "t/test_x.py::open-a_1", "test_type": "unit",
                "status": "passed", "duration": 0.5, "file_path": "t/test_x.py",
                "line_number": 3, "description": "d"}])"));
  // The first test gave only an id, so this shows the default of each other member.
  EXPECT_EQ(reporter.test_results.find("WRITE-B")->front().dump(),
            R"({"test_id":"t/test_x.py::WRITE-B","test_type":"unit","status":"unknown",)"
            R"("duration":0,"file_path":"","line_number":null,"description":""})");
  // A status that is present but null is kept as null; "unknown" stands in only for a missing one.
  EXPECT_EQ(reporter.test_results.find("WRITE-B")->back()["status"], nullptr);
}

TEST(TessabrinResults, MalformedFilesFailAndLeaveEarlierResults) {
  TempFolder folder;
  Tessabrin reporter;
  // One earlier group, which has to survive each of the failing loads below.
  load_results(reporter, folder, R"({"tests": [{"id": "OPEN-A"}]})");
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[1, 2]", "does not contain a pytest-results JSON object"},
      {"\"text\"", "does not contain a pytest-results JSON object"},
      {"\xef\xbb\xbf{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
      {R"({"tests": [{"id": "OPEN-A", "duration": NaN}]})", "json"},
      {R"({"tests": [{"id": "OPEN-A", "duration": Infinity}]})", "json"},
      {R"({"tests": [{"id": "OPEN-A", "duration": 1e400}]})", "json"},
      {"{\"tests\": [{\"id\": \"\xff\"}]}", "utf-8"},
      {"{\"tests\": ", "json"},
  };
  for (const auto& c : cases) {
    write_text(folder / "results.json", c.text);
    std::string error;
    try {
      reporter.load_pytest_results(folder / "results.json");
    } catch (const UnicodeDecodeError&) {
      error = "utf-8";
    } catch (const JSONDecodeError& e) {
      // For most JSON errors only the kind matters; the byte order mark case also fixes the
      // message.
      error = std::string(c.error) == "json" ? "json" : e.what();
    } catch (const ValueError& e) {
      // Cuts off the path at the start of the message and the character after it, so that the name
      // of the temporary folder plays no part.
      error = std::string(e.what()).substr((folder / "results.json").size() + 1);
    }
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(reporter.test_results.size(), 1u) << c.text;
  }
  EXPECT_EQ(message_of<FileNotFoundError>([&] { reporter.load_pytest_results("none.json"); }),
            "Pytest results not found: none.json");
}

TEST(TessabrinResults, TestsOfTheWrongKindFail) {
  const struct {
    const char* text;
    std::size_t groups_kept;
    bool fails;
  } cases[] = {
      {R"({})", 0, false},
      {R"({"tests": {}})", 0, false},
      {R"({"tests": ""})", 0, false},
      {R"({"tests": null})", 0, true},
      {R"({"tests": 3})", 0, true},
      {R"({"tests": "OPEN-A"})", 0, true},
      {R"({"tests": {"a": 1}})", 0, true},
      {R"({"tests": [{"id": "OPEN-A"}, 7]})", 1, true},
      {R"({"tests": [{"id": "OPEN-A"}, {"id": 7}]})", 1, true},
      {R"({"tests": [{"id": null, "nodeid": "OPEN-B"}]})", 0, true},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    Tessabrin reporter;
    // This group is gone in each case, also when the load fails. Once the file has parsed as an
    // object the old results are dropped, and tests read before the faulty one stay, hence the
    // single group kept in two cases.
    reporter.test_results.group("EARLIER");
    if (c.fails) {
      EXPECT_THROW(load_results(reporter, folder, c.text), TypeError) << c.text;
    } else {
      load_results(reporter, folder, c.text);
    }
    EXPECT_EQ(reporter.test_results.size(), c.groups_kept) << c.text;
  }
}

TEST(TessabrinRules, TestTypeComesFromTheFirstFolderFound) {
  const struct {
    const char* test_id;
    const char* type;
  } cases[] = {
      {"tests/integration/contracts/test_a.py::t", "contract"},
      {"tests/contracts/integration/test_a.py::t", "contract"},
      {"tests\\contracts\\test_a.py::t", "unit"},
      {"tests/contracts\\test_a.py::t", "contract"},
      {"tests/INTEGRATION/test_a.py::t", "integration"},
      {"tests/integration\\test_a.py", "integration"},
      {"integration/test_a.py::t", "unit"},
      {"contracts/test_a.py::t", "unit"},
      {"tests/unit/test_a.py::t", "unit"},
      {"tests/contractsx/test_a.py::t", "unit"},
      {"", "unit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tessabrin::_determine_test_type(c.test_id), c.type) << c.test_id;
  }
}

TEST(TessabrinRules, VariationIdFromTheVerbPatternElseTheCatalog) {
  TempFolder folder;
  const Tessabrin reporter = loaded_catalog(
      folder, "verb,id\nSHORT\nX,lower-case\nX,CUSTOM-1\nX,STATUS\nX,VSAM_X\nX,STRASSE\n");
  const struct {
    const char* test_id;
    std::optional<std::string> id;
  } cases[] = {
      {"test_open-seq-input", "OPEN-SEQ-INPUT"},
      {"t::read-at-end-of-file2x", "READ-AT-END-OF-FILE"},
      {"t::write-idx_invalid", "WRITE-IDX"},
      {"t::rewrite-rec-", "REWRITE-REC"},
      {"t::Display-Upon-Console extra", "DISPLAY-UPON-CONSOLE"},
      {"t::delete--x then unlock-all", "UNLOCK-ALL"},
      {"t::open_seq and custom-1", "CUSTOM-1"},
      {"t::custom-1 and close-file", "CLOSE-FILE"},
      {"t::lower-case", std::nullopt},
      {"t::status of vsam_x", "STATUS"},
      {"t::vsam_x", "VSAM_X"},
      {"t::stra\xc3\x9f"
       "e",
       "STRASSE"},
      {"t::accept-\xc3\xa9", std::nullopt},
      {"t::nothing", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reporter._extract_io_variation(c.test_id), c.id) << c.test_id;
  }
  // The first matching catalog row decides: STATUS comes before the row with the empty id, so it
  // is the answer.
  const Tessabrin empty_first = loaded_catalog(folder, "id\n\nSTATUS\n\"\"\n");
  EXPECT_EQ(empty_first._extract_io_variation("t::status"), "STATUS");
  // With the empty id first the answer is an empty text, since an empty string is contained in
  // every other. That differs from no match, which gives an absent value.
  const Tessabrin blank_row_first = loaded_catalog(folder, "id,verb\n,OPEN\nSTATUS,X\n");
  EXPECT_EQ(blank_row_first._extract_io_variation("t::status"), "");
}

}  // namespace
