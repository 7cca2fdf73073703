/*
 * Checks how the coverage command finds its scripts: where the root folder lies, what the validate
 * and render commands do to the search path, and which modules the loader refuses. The tests work
 * on one shared list returned by reference from script_search_path(), so an entry that one test
 * adds is still there for the next test in the same process.
 */
#include "ostrevan/cli/coverage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/coverage_test_support.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/cli/coverage_scripts.hpp"

namespace {

namespace cli = ostrevan::cli;
using ostrevan::test_support::TempFolder;

TEST(CoverageScripts, RootFolderHoldsThePackageAndTheScriptPlaces) {
  const std::filesystem::path root = cli::root_folder();
  EXPECT_TRUE(root.is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(root / "ostrevan" / "cli"));
  EXPECT_TRUE(std::filesystem::exists(root / "scripts" / "validate_io_coverage.so"));
  EXPECT_TRUE(std::filesystem::exists(root / "tools" / "io_coverage" / "render_markdown.so"));
}

TEST(CoverageScripts, ValidatePutsTheRootOnTheListOnceAndRenderItsFolderEachTime) {
  TempFolder folder;
  ostrevan::analysis::Tessabrin reporter;
  reporter.save_artifact(reporter.generate_artifact(), folder / "io-coverage.json");
  const cli::CoverageArgs validate{.command = "validate", .artifact = folder / "io-coverage.json"};
  const cli::CoverageArgs render{
      .command = "render", .format = "summary", .input = folder / "io-coverage.json"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(cli::cmd_validate(validate), 0);
  EXPECT_EQ(cli::cmd_validate(validate), 0);
  EXPECT_EQ(cli::cmd_render(render), 0);
  EXPECT_EQ(cli::cmd_render(render), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::StartsWith("\u2713 Artifact is valid: "));
  const std::vector<std::string>& places = cli::script_search_path();
  const std::string root = cli::root_folder().string();
  const std::string tools = (cli::root_folder() / "tools" / "io_coverage").string();
  // Both commands ran twice. Validate adds the root only when it is missing, while each render
  // puts the tools folder in front again. An earlier render in the same process would raise the
  // second count.
  EXPECT_EQ(std::count(places.begin(), places.end(), root), 1);
  EXPECT_EQ(std::count(places.begin(), places.end(), tools), 2);
  EXPECT_EQ(places.front(), tools);
}

TEST(CoverageScripts, UnknownModulesAndRelativePlacesAreNotLoaded) {
  TempFolder folder;
  ostrevan::test_support::write_text(folder.path() / "scripts" / "planted.so", "x");
  // With this as the working folder, "." and "" would both lead to scripts/planted.so if relative
  // entries were followed.
  ostrevan::test_support::WorkingFolder here(folder.path());
  cli::script_search_path().push_back(".");
  cli::script_search_path().push_back("");
  EXPECT_THROW(cli::load_script_module("scripts.planted"), cli::ModuleNotFoundError);
  // Takes off the two entries pushed above, so later tests do not search them.
  cli::script_search_path().resize(cli::script_search_path().size() - 2);
}

}  // namespace
