/*
 * Runs small instrumented functions under CallProfiler and checks the calls, times and callgrind
 * text it reports. A profiler records between enable() and disable(), and stats() is read
 * afterwards. Tests that check times pass in a fake clock that moves one second per reading, so
 * each expected duration follows from counting function entries and returns. That clock keeps its
 * state in a global, which each of those tests sets back to zero first.
 */
#include "ostrevan/core/callprof.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Instrumented functions, named probe::... in the statistics.
namespace probe {

void leaf() {
  OSTREVAN_PROFILE_FUNCTION();
}

// The profiler reports the line where the macro stands, two lines below this one. A line added
// between this constant and the macro makes the recursion test fail.
constexpr std::uint32_t RECURSE_LINE = __LINE__ + 2;
void recurse(int depth) {
  OSTREVAN_PROFILE_FUNCTION();
  if (depth > 1) recurse(depth - 1);
}

void caller() {
  OSTREVAN_PROFILE_FUNCTION();
  leaf();
  leaf();
}

}  // namespace probe

namespace {

using ostrevan::core::callprof::CallProfiler;
using ostrevan::core::callprof::function_name_of;
using ostrevan::core::callprof::FunctionStat;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A clock that advances by one second (10^9 ns) at every reading.
std::int64_t ticks = 0;
std::int64_t ticking_clock() {
  return ++ticks * 1'000'000'000;
}

// The result points into the caller's vector, which has to outlive it. A missing name throws, so
// the test fails with that name in the message.
const FunctionStat& stat_named(const std::vector<FunctionStat>& stats, const std::string& name) {
  for (const auto& stat : stats)
    if (stat.function == name) return stat;
  throw std::runtime_error("no statistics for " + name);
}

std::vector<std::string> names_of(const std::vector<FunctionStat>& stats) {
  std::vector<std::string> names;
  for (const auto& stat : stats)
    names.push_back(stat.function);
  return names;
}

TEST(CallProfiler, RecursionCountsEveryCallButCumulativeTimeOncePerOutermostCall) {
  ticks = 0;
  CallProfiler profiler(&ticking_clock);
  profiler.enable();
  for (int i = 0; i < 3; ++i)
    probe::recurse(4);
  profiler.disable();
  const auto stats = profiler.stats();
  ASSERT_EQ(stats.size(), 1u);
  const FunctionStat& stat = stats[0];
  // Three outer calls of four levels each give 12 calls, but only the three outermost are
  // primitive.
  EXPECT_EQ(stat.total_calls, 12u);
  EXPECT_EQ(stat.primitive_calls, 3u);
  // An outermost call reads the clock 8 times (4 entries, 4 returns): 7 seconds, counted once.
  EXPECT_DOUBLE_EQ(stat.cumulative_s, 3 * 7.0);
  // The levels of one outer call last 7, 5, 3 and 1 seconds. Less the nested call, their own
  // shares are 2 + 2 + 2 + 1 = 7, so for pure self-recursion internal time equals cumulative time.
  EXPECT_DOUBLE_EQ(stat.internal_s, 3 * 7.0);
  EXPECT_EQ(stat.line, probe::RECURSE_LINE);
  EXPECT_THAT(stat.file, HasSubstr("callprof_test.cpp"));
}

TEST(CallProfiler, InternalTimeLeavesOutTheCalledFunctionsInFirstSeenOrder) {
  ticks = 0;
  CallProfiler profiler(&ticking_clock);
  profiler.enable();
  probe::caller();
  probe::leaf();
  profiler.disable();
  const auto stats = profiler.stats();
  EXPECT_THAT(names_of(stats), ElementsAre("probe::caller", "probe::leaf"));
  // caller: in at 1, leaf 2..3, leaf 4..5, out at 6.
  EXPECT_DOUBLE_EQ(stat_named(stats, "probe::caller").cumulative_s, 5.0);
  // The 5 seconds of caller less one second for each of the two leaf calls.
  EXPECT_DOUBLE_EQ(stat_named(stats, "probe::caller").internal_s, 3.0);
  // Two calls from caller and one made directly, each lasting one second. The direct call adds
  // nothing to caller.
  EXPECT_EQ(stat_named(stats, "probe::leaf").total_calls, 3u);
  EXPECT_DOUBLE_EQ(stat_named(stats, "probe::leaf").cumulative_s, 3.0);
}

TEST(CallProfiler, ObservesOnlyWhileEnabledAndKeepsCountingAcrossPeriods) {
  CallProfiler profiler;
  probe::leaf();
  EXPECT_THAT(profiler.stats(), IsEmpty());
  profiler.enable();
  probe::leaf();
  profiler.disable();
  probe::leaf();
  profiler.enable();
  probe::leaf();
  profiler.disable();
  // The calls made before the first enable and between the two periods are left out, and the
  // second period adds to the first instead of starting over.
  ASSERT_EQ(profiler.stats().size(), 1u);
  EXPECT_EQ(profiler.stats()[0].total_calls, 2u);
}

TEST(CallProfiler, DisableClosesOpenCallsAndIgnoresTheirLaterReturn) {
  ticks = 0;
  CallProfiler profiler(&ticking_clock);
  {
    OSTREVAN_PROFILE_FUNCTION();  // entered before enable: never observed
    profiler.enable();
    {
      // This call is still open when disable() runs. It is closed and counted there, so the end of
      // the scope must not count it again.
      OSTREVAN_PROFILE_FUNCTION();
      profiler.disable();
    }
  }
  const auto stats = profiler.stats();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].total_calls, 1u);
  EXPECT_EQ(stats[0].primitive_calls, 1u);
}

TEST(CallProfiler, OtherThreadsAreNotObserved) {
  CallProfiler profiler;
  profiler.enable();
  // The join comes before disable(), so leaf surely runs while the profiler is enabled, only on
  // another thread.
  std::thread([] { probe::leaf(); }).join();
  profiler.disable();
  EXPECT_THAT(profiler.stats(), IsEmpty());
}

TEST(CallProfiler, TwoEnabledProfilersBothCount) {
  CallProfiler outer;
  CallProfiler inner;
  outer.enable();
  probe::leaf();
  inner.enable();
  probe::leaf();
  inner.disable();
  outer.disable();
  // Enabling inner does not suspend outer: outer sees both leaf calls, inner only the second.
  EXPECT_EQ(outer.stats()[0].total_calls, 2u);
  EXPECT_EQ(inner.stats()[0].total_calls, 1u);
}

TEST(CallProfiler, CallgrindTextNamesFunctionsCallsAndCosts) {
  ticks = 0;
  CallProfiler profiler(&ticking_clock);
  profiler.enable();
  probe::caller();
  profiler.disable();
  std::ostringstream text;
  profiler.write_callgrind(text);
  const std::string out = text.str();
  EXPECT_THAT(out, HasSubstr("# callgrind format\nversion: 1\n"));
  EXPECT_THAT(out, HasSubstr("events: ns\n"));
  EXPECT_THAT(out, HasSubstr("fn=(1) probe::caller\n"));
  // leaf is named in full where caller calls it, by number later.
  EXPECT_THAT(out, HasSubstr("cfn=(2) probe::leaf\ncalls=2 "));
  EXPECT_THAT(out, HasSubstr("\nfn=(2)\n"));
  // The total is in nanoseconds: caller enters at 1 s and returns at 6 s.
  EXPECT_THAT(out, HasSubstr("summary: 5000000000\n"));
}

TEST(FunctionNameOf, KeepsTheQualifiedNameOnly) {
  struct Case {
    const char* signature;
    const char* name;
  };
  // The signatures come in the forms GCC ("[with T = int]") and Clang ("[T = int]") give. Cutting
  // at the last space or the first parenthesis is not enough: a return type can hold spaces inside
  // its template arguments, "operator bool" has a space in the name itself, and "operator()" has
  // parentheses.
  const Case cases[] = {
      {"ostrevan::ParseResult ostrevan::parse_cobol(std::string_view, std::string, const "
       "ostrevan::ParseOptions&)",
       "ostrevan::parse_cobol"},
      {"int ns::C<T>::f(int) const [with T = int]", "ns::C<T>::f"},
      {"int ns::C<int>::f(int) const [T = int]", "ns::C<int>::f"},
      {"std::vector<std::pair<int, int> > ns::g()", "ns::g"},
      {"ns::Widget::Widget(int)", "ns::Widget::Widget"},
      {"ns::g()::<lambda(int)>", "ns::g()::<lambda(int)>"},
      {"bool ns::X::operator()(int) const", "ns::X::operator()"},
      {"ns::X::operator bool() const", "ns::X::operator bool"},
      {"void leaf()", "leaf"},
      {"plain", "plain"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(function_name_of(c.signature), c.name) << c.signature;
}

}  // namespace
