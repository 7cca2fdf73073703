// The analyze example with --profile: the profile in its report and a statistics file that
// callgrind_annotate reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ostrevan/core/json.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Makes one shell word of any text. Inside single quotes the shell gives no character a meaning
// but the quote itself, so each quote closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command line through the shell; the exit status, or -1.
int run(const std::vector<std::string>& words, const fs::path& out, const fs::path& err) {
  std::ostringstream command;
  for (const auto& word : words)
    command << quoted(word) << ' ';
  // The redirections stay outside the quotes so that the shell acts on them; just the file names
  // are quoted.
  command << ">" << quoted(out.string()) << " 2>" << quoted(err.string());
  const int status = std::system(command.str().c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the first executable of that name in the folders of PATH, in their order, or an empty
// string when there is none or PATH is unset.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

class AnalyzeProfile : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef OSTREVAN_ANALYZE_BINARY
    GTEST_SKIP() << "the analyze example is not built";
#endif
    // The process id keeps test processes that run at the same time out of each other's folder,
    // and the removal clears what an earlier process with the same id may have left.
    folder_ =
        fs::temp_directory_path() / ("ostrevan_analyze_profile_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
  }

  // Runs analyze --profile=STATS on the sample program; the parsed report.
  ostrevan::core::json::Value profiled_run(const fs::path& stats) {
#ifdef OSTREVAN_ANALYZE_BINARY
    // The program comes first and the copybook folder after it; the report goes to standard
    // output, which is sent to report.json and parsed below.
    const int status = run({OSTREVAN_ANALYZE_BINARY, "--profile=" + stats.string(),
                            OSTREVAN_SAMPLE_DIR "/ACCTRPT.cbl", OSTREVAN_SAMPLE_DIR "/copybooks"},
                           folder_ / "report.json", folder_ / "report.err");
    EXPECT_EQ(status, 0) << ostrevan::test_support::read_file(folder_ / "report.err");
#endif
    return ostrevan::core::json::loads(ostrevan::test_support::read_file(folder_ / "report.json"));
  }

  // Holds the report, the statistics and the error output of one test, from SetUp to TearDown.
  fs::path folder_;
};

TEST_F(AnalyzeProfile, ReportCarriesTheProfileOfTheRun) {
  // The stats folder does not exist yet, so the file can appear only if the run creates its parent
  // folder.
  const fs::path stats = folder_ / "stats" / "analyze.callgrind";
  const auto report = profiled_run(stats);
  ASSERT_TRUE(report.contains("profile"));
  const auto& profile = report["profile"];
  EXPECT_EQ(profile["prof_file"], stats.string());
  EXPECT_GT(profile["wall_clock_s"].get<double>(), 0.0);
  EXPECT_GT(profile["peak_memory_mb"].get<double>(), 0.0);
  EXPECT_TRUE(fs::is_regular_file(stats));
  // The instrumented entry points that the run went through.
  std::vector<std::string> functions;
  // The names are gathered first because each matcher below looks for a fragment anywhere in the
  // list, whatever the ranking by time.
  for (const auto& function : profile["top_functions"])
    functions.push_back(function["function"].get<std::string>());
  EXPECT_THAT(functions, Contains(HasSubstr("(ostrevan::preprocess::parse_cobol_with_expansion)")));
  EXPECT_THAT(functions, Contains(HasSubstr("parser.cpp:")));
  EXPECT_THAT(functions, Contains(HasSubstr("(ostrevan::parse_cobol)")));
  EXPECT_THAT(functions, Contains(HasSubstr("(ostrevan::preprocess::expand_copybooks)")));
}

TEST_F(AnalyzeProfile, CallgrindAnnotateReadsTheStatisticsFile) {
  const std::string annotate = on_path("callgrind_annotate");
  if (annotate.empty()) GTEST_SKIP() << "callgrind_annotate is not installed";
  const fs::path stats = folder_ / "analyze.callgrind";
  profiled_run(stats);
  const fs::path out = folder_ / "annotate.out";
  const fs::path err = folder_ / "annotate.err";
  ASSERT_EQ(run({annotate, "--inclusive=yes", stats.string()}, out, err), 0)
      << ostrevan::test_support::read_file(err);
  // Exit status zero is not enough: a complaint about the file's format would show on standard
  // error.
  EXPECT_EQ(ostrevan::test_support::read_file(err), "");
  const std::string text = ostrevan::test_support::read_file(out);
  EXPECT_THAT(text, HasSubstr("Events shown:     ns"));
  EXPECT_THAT(text, HasSubstr("PROGRAM TOTALS"));
  // The colon ends the file name that callgrind_annotate puts before a function, so this matches a
  // function entry.
  EXPECT_THAT(text, HasSubstr(":ostrevan::parse_cobol"));
  EXPECT_THAT(text, HasSubstr(":ostrevan::preprocess::expand_copybooks"));
}

}  // namespace
