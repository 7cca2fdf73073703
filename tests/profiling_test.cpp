/*
 * Checks the profiler from its result type up to whole profiled runs. The first tests format
 * hand-made results as dictionaries and JSON and check the small helpers. The Profiling tests pass
 * instrumented probe functions or plain lambdas to run_profiled with a ProfilerContext, then read
 * the context's result. Memory tracer, profiler count and processor-time source are shared by the
 * process, so the tests also check or restore their state after a run.
 */
#include "ostrevan/profiling.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/memtrace.hpp"
#include "support/files.hpp"

namespace probe {

// A call with depth n makes n calls in all, of which only the outermost is primitive: recurse(4)
// counts 4 calls and 1 primitive one.
void recurse(int depth) {
  OSTREVAN_PROFILE_FUNCTION();
  if (depth > 1) recurse(depth - 1);
}

void quick() {
  OSTREVAN_PROFILE_FUNCTION();
}

void slow() {
  OSTREVAN_PROFILE_FUNCTION();
  // Spins for 2 ms, so that slow reliably ranks above quick by cumulative time and also uses
  // processor time, which sleeping would not.
  const auto until = ostrevan::core::clock::steady_seconds() + 0.002;
  while (ostrevan::core::clock::steady_seconds() < until) {
  }
}

}  // namespace probe

namespace {

namespace fs = std::filesystem;
namespace memtrace = ostrevan::core::memtrace;
using ostrevan::FunctionProfile;
using ostrevan::ProfilerContext;
using ostrevan::ProfilingResult;
using ostrevan::run_profiled;
using ostrevan::core::clock::CpuTimes;
using ostrevan::profiling_detail::CpuTimeSource;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Keeps the dictionary's own order, because the tests check the order of the keys as well as their
// names.
std::vector<std::string> keys_of(const ostrevan::core::json::Value& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict.items())
    keys.push_back(key);
  return keys;
}

// A fresh empty folder for the test, removed afterwards.
class Profiling : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("ostrevan_profiling_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // One test leaves the tracer running on purpose; stopping it here keeps it from reaching the
    // next test, which may require it to be off.
    memtrace::stop();
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

// Replaces the processor-time facility for one test.
class CpuSource {
 public:
  // Setting a source returns the one it replaces, and the destructor puts that back, so the
  // replacement ends with the test even on an early return.
  explicit CpuSource(CpuTimeSource source)
      : previous_(ostrevan::profiling_detail::set_cpu_time_source(std::move(source))) {}
  ~CpuSource() { ostrevan::profiling_detail::set_cpu_time_source(std::move(previous_)); }

 private:
  CpuTimeSource previous_;
};

// The fields are wall clock, user time, system time, peak memory, top functions and statistics
// file. The file comes last here but before the top functions in the output.
const ProfilingResult SAMPLE{1.5, std::nullopt, std::nullopt, 0.0, {}, std::nullopt};

TEST(ProfilingResult, DictionaryKeysPutProfFileBeforeTopFunctions) {
  ProfilingResult result = SAMPLE;
  result.top_functions.push_back({"a.cpp:3(f)", 2, 0.5, 1.0, 0.25, 1.0});
  const auto dict = result.to_dict();
  EXPECT_THAT(keys_of(dict), ElementsAre("wall_clock_s", "cpu_user_s", "cpu_system_s",
                                         "peak_memory_mb", "prof_file", "top_functions"));
  EXPECT_THAT(keys_of(dict["top_functions"][0]),
              ElementsAre("function", "calls", "total_time_s", "cumul_time_s", "per_call_total_s",
                          "per_call_cumul_s"));
  EXPECT_TRUE(dict["cpu_user_s"].is_null());
  EXPECT_TRUE(dict["prof_file"].is_null());
}

TEST(ProfilingResult, CompactJsonHasNoBlankAnywhere) {
  EXPECT_EQ(SAMPLE.to_json(true), R"({"wall_clock_s":1.5,"cpu_user_s":null,"cpu_system_s":null,)"
                                  R"("peak_memory_mb":0.0,"prof_file":null,"top_functions":[]})");
}

TEST(ProfilingResult, IndentedJsonListsProfFileOnTheLineBeforeTopFunctions) {
  // The values cover the number formats: a whole number keeps its .0, and exponents have a sign
  // and two digits. The file name holds quotes that must come out escaped.
  ProfilingResult result{2.0, 0.25, 1.5e-07, 1e+16, {}, "out/stats \"x\".callgrind"};
  result.top_functions.push_back({"a.cpp:3(f)", 2, 0.5, 1.0, 0.25, 1.0});
  // The json delimiter is needed because the text contains )" after "a.cpp:3(f", which would end a
  // plain raw string early.
  const std::string expected = R"json({
  "wall_clock_s": 2.0,
  "cpu_user_s": 0.25,
  "cpu_system_s": 1.5e-07,
  "peak_memory_mb": 1e+16,
  "prof_file": "out/stats \"x\".callgrind",
  "top_functions": [
    {
      "function": "a.cpp:3(f)",
      "calls": 2,
      "total_time_s": 0.5,
      "cumul_time_s": 1.0,
      "per_call_total_s": 0.25,
      "per_call_cumul_s": 1.0
    }
  ]
})json";
  EXPECT_EQ(result.to_json(), expected);
  EXPECT_THAT(SAMPLE.to_json(false), EndsWith("\"prof_file\": null,\n  \"top_functions\": []\n}"));
}

// The numbers after the name are primitive calls, all calls, total time and cumulative time.
// Without calls both averages are 0 instead of a division by zero. For g, 4.0 over 8 calls gives
// 0.5 and 6.0 over 2 primitive calls gives 3.0.
TEST(FunctionProfileOf, ZeroCallsGiveZeroPerCallFigures) {
  using ostrevan::core::callprof::FunctionStat;
  EXPECT_EQ(ostrevan::profiling_detail::function_profile_of(
                FunctionStat{"src/x.cpp", 12, "ns::f", 0, 0, 0.5, 0.75}),
            (FunctionProfile{"src/x.cpp:12(ns::f)", 0, 0.5, 0.75, 0.0, 0.0}));
  // Recursion: the cumulative time is divided by the primitive calls only.
  EXPECT_EQ(ostrevan::profiling_detail::function_profile_of(
                FunctionStat{"x.cpp", 1, "g", 2, 8, 4.0, 6.0}),
            (FunctionProfile{"x.cpp:1(g)", 8, 4.0, 6.0, 0.5, 3.0}));
}

TEST(DirectoryPart, FolderOfAPath) {
  // The slashes before the last name are dropped, as in "a//c.out", unless nothing but slashes
  // would be left, as in "//c.out". A path without a slash has an empty folder.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.out", "a/b"}, {"c.out", ""}, {"/c.out", "/"}, {"//c.out", "//"},
      {"a//c.out", "a"},    {"a/", "a"},   {"/a/b", "/a"},  {"", ""},
  };
  for (const auto& [path, folder] : cases)
    EXPECT_EQ(ostrevan::profiling_detail::directory_part(path), folder) << path;
}

TEST_F(Profiling, RecursiveFunctionCalledThreeTimesAtDepthFour) {
  ProfilerContext context;
  run_profiled(context, [] {
    for (int i = 0; i < 3; ++i)
      probe::recurse(4);
  });
  ASSERT_TRUE(context.result);
  ASSERT_EQ(context.result->top_functions.size(), 1u);
  const FunctionProfile& profile = context.result->top_functions[0];
  EXPECT_THAT(profile.function, HasSubstr("profiling_test.cpp:"));
  EXPECT_THAT(profile.function, HasSubstr("(probe::recurse)"));
  // Three outer calls of four levels each make 12.
  EXPECT_EQ(profile.calls, 12);
  // Three primitive calls share the cumulative time.
  EXPECT_DOUBLE_EQ(profile.per_call_cumul_s * 3, profile.cumul_time_s);
  EXPECT_DOUBLE_EQ(profile.per_call_total_s * 12, profile.total_time_s);
  // Holds only if nested calls are not added to the cumulative time again; counted at each level,
  // the time could exceed the wall clock.
  EXPECT_LE(profile.cumul_time_s, context.result->wall_clock_s);
}

TEST_F(Profiling, TopFunctionsByCumulativeTimeAndTopN) {
  // Returns only the part from the opening parenthesis on, so the expected names do not depend on
  // this file's path or line numbers.
  auto run = [](std::int64_t top_n) {
    ProfilerContext context(top_n);
    run_profiled(context, [] {
      probe::quick();
      probe::slow();
    });
    std::vector<std::string> names;
    for (const auto& function : context.result->top_functions)
      names.push_back(function.function.substr(function.function.find('(')));
    return names;
  };
  EXPECT_THAT(run(50), ElementsAre("(probe::slow)", "(probe::quick)"));
  EXPECT_THAT(run(1), ElementsAre("(probe::slow)"));
  // Zero and negative limits both give an empty list, not an unlimited one.
  EXPECT_THAT(run(0), IsEmpty());
  EXPECT_THAT(run(-3), IsEmpty());
}

// The counts belong to the context and not to a single run, so the second result includes the
// first call.
TEST_F(Profiling, StatisticsKeepCountingWhenEnteredAgain) {
  ProfilerContext context;
  run_profiled(context, [] { probe::quick(); });
  run_profiled(context, [] { probe::quick(); });
  EXPECT_EQ(context.result->top_functions.at(0).calls, 2);
}

TEST_F(Profiling, PeakCoversAMebibyteAllocatedInTheScopeAndTheTracerIsStoppedAfter) {
  // The run can only show that it stops the tracer it started if none was running before.
  ASSERT_FALSE(memtrace::is_tracing());
  ProfilerContext context;
  run_profiled(context, [] {
    auto block = std::make_unique<char[]>(1024 * 1024);
    // The volatile write keeps the compiler from dropping an allocation that is otherwise unused.
    static_cast<volatile char*>(block.get())[0] = 1;
  });
  EXPECT_GE(context.result->peak_memory_mb, 1.0);
  EXPECT_FALSE(memtrace::is_tracing());
}

TEST_F(Profiling, TracerThatWasOnStaysOnAndKeepsItsPeak) {
  // The 2 MiB block is freed before the profiled scope begins and the scope itself allocates
  // nothing of that size, so a peak of 2.0 can only come from the tracer's earlier record. A
  // context stops the tracer only if it started it.
  memtrace::start();
  {
    auto block = std::make_unique<char[]>(2 * 1024 * 1024);
    static_cast<volatile char*>(block.get())[0] = 1;
  }
  ProfilerContext context;
  run_profiled(context, [] {});
  EXPECT_TRUE(memtrace::is_tracing());
  // The tracer's own peak, from before the scope.
  EXPECT_GE(context.result->peak_memory_mb, 2.0);
}

TEST_F(Profiling, WrappedFailurePropagatesWithTheResultSet) {
  ProfilerContext context;
  // The explicit int return type makes this an operation with a value, like the one below. That
  // last call also shows that a context still works after a failure.
  EXPECT_THROW(run_profiled(context, []() -> int { throw std::logic_error("boom"); }),
               std::logic_error);
  EXPECT_TRUE(context.result);
  EXPECT_FALSE(memtrace::is_tracing());
  EXPECT_EQ(run_profiled(context, [] { return 7; }), 7);
}

TEST_F(Profiling, FailingStatsWriteLeavesTheEarlierResultAndEverythingStopped) {
  // A regular file stands where the statistics file needs a folder, so the folder cannot be
  // created and the write fails. The context's constructor does not touch the path; the error
  // comes from the run.
  std::ofstream(folder_ / "plain").put('x');
  ProfilerContext context(50, (folder_ / "plain" / "stats.out").string());
  EXPECT_THROW(run_profiled(context, [] { probe::quick(); }), fs::filesystem_error);
  EXPECT_FALSE(context.result);
  EXPECT_FALSE(memtrace::is_tracing());
  // Reads the process-wide count of active profilers, which has to return to 0 even when the run
  // ends in an exception.
  EXPECT_EQ(ostrevan::core::callprof::detail::enabled_profilers.load(), 0);
  // The write failure replaces a failure of the wrapped operation.
  EXPECT_THROW(run_profiled(context, [] { throw std::logic_error("boom"); }), fs::filesystem_error);
}

TEST_F(Profiling, StatisticsFileIsWrittenWhereAsked) {
  // Neither "new" nor "deeper" exists yet, so the run has to create both folders before writing.
  const fs::path nested = folder_ / "new" / "deeper" / "run.callgrind";
  ProfilerContext context(50, nested.string());
  run_profiled(context, [] { probe::quick(); });
  EXPECT_EQ(context.result->prof_file, nested.string());
  EXPECT_THAT(ostrevan::test_support::read_file(nested), StartsWith("# callgrind format\n"));
  EXPECT_THAT(ostrevan::test_support::read_file(nested), HasSubstr("fn=(1) probe::quick\n"));

  // A bare file name goes to the current folder.
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is changed only for this run and put back
  // before TearDown removes the folder.
  fs::current_path(folder_);
  ProfilerContext bare(50, "bare.callgrind");
  run_profiled(bare, [] {});
  fs::current_path(before);
  EXPECT_TRUE(fs::is_regular_file(folder_ / "bare.callgrind"));
  EXPECT_EQ(bare.result->prof_file, "bare.callgrind");

  // An empty name is kept as an empty string in the result, while no name at all gives no value.
  ProfilerContext empty(50, "");
  run_profiled(empty, [] {});
  EXPECT_EQ(empty.result->prof_file, "");
  ProfilerContext none;
  run_profiled(none, [] {});
  EXPECT_EQ(none.result->prof_file, std::nullopt);
  // The two entries are the folder "new" and the file "bare.callgrind".
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(Profiling, ProcessorTimesAreDifferencesFlooredAtZero) {
  int samples = 0;
  CpuSource source({true, [&samples]() -> std::optional<CpuTimes> {
                      // The first sample is the start and later ones the end: user time is 5.5 -
                      // 5.0 = 0.5, and system time is 0.5 - 1.0 = -0.5, which becomes 0.
                      return ++samples == 1 ? CpuTimes{5.0, 1.0} : CpuTimes{5.5, 0.5};
                    }});
  ProfilerContext context;
  run_profiled(context, [] {});
  EXPECT_EQ(context.result->cpu_user_s, 0.5);
  EXPECT_EQ(context.result->cpu_system_s, 0.0);
}

TEST_F(Profiling, ProcessorTimesUnavailableAreNull) {
  // With the availability flag false the function must not be called at all, so calling it fails
  // the test.
  CpuSource source({false, []() -> std::optional<CpuTimes> {
                      ADD_FAILURE() << "sampled although unavailable";
                      return std::nullopt;
                    }});
  ProfilerContext context;
  run_profiled(context, [] {});
  EXPECT_EQ(context.result->cpu_user_s, std::nullopt);
  EXPECT_THAT(context.result->to_json(true), HasSubstr(R"("cpu_user_s":null,"cpu_system_s":null)"));
}

TEST_F(Profiling, RealProcessorTimesAreReported) {
  ASSERT_TRUE(ostrevan::cpu_times_available());
  ProfilerContext context;
  run_profiled(context, [] { probe::slow(); });
  ASSERT_TRUE(context.result->cpu_user_s);
  // Only a value that is not negative is required, since the 2 ms of work can be shorter than one
  // step of the processor clock.
  EXPECT_GE(*context.result->cpu_user_s, 0.0);
  EXPECT_GT(context.result->wall_clock_s, 0.0);
}

}  // namespace
