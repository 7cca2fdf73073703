/*
 * Covers named loggers whose level comes from the nearest dotted ancestor that has one set, or
 * else from a global level. A LogCapture records messages while it lives and turns debug on for
 * its logger and those below. Levels and loggers are shared by the whole process, so the fixture
 * puts the levels back after each test. Further tests check that disabled messages cost no
 * formatting, that stderr ignores the extra lines a capture enables, and that threads can log at
 * the same time.
 */
#include "ostrevan/core/logging.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostrevan::core::logging {
// GoogleTest finds this through argument-dependent lookup, so it has to live in the namespace that
// holds LogCapture; elsewhere a failed comparison would not print records this way.
void PrintTo(const LogCapture::Record& r, std::ostream* os) {
  *os << "{" << r.name << ", " << level_name(r.level) << ", \"" << r.message << "\"}";
}
}  // namespace ostrevan::core::logging

namespace {

using namespace ostrevan::core::logging;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = LogCapture::Record;

// Counts how often it is formatted.
struct Probe {
  // A pointer, because format() receives the probe as const and any copy must still count in the
  // test's own variable.
  int* formatted;
};

}  // namespace

// A specialisation cannot be declared inside the unnamed namespace, which is why that namespace
// closes before it and opens again after it. Parsing of the "{}" is inherited from the string_view
// formatter.
template <>
struct fmt::formatter<Probe> : fmt::formatter<std::string_view> {
  auto format(const Probe& probe, format_context& ctx) const {
    ++*probe.formatted;
    return fmt::formatter<std::string_view>::format("probe", ctx);
  }
};

namespace {

// Each test starts from the default levels.
class Logging : public ::testing::Test {
 protected:
  // Only the listed names are reset. A test that sets a level on another name has to undo it
  // itself, as is done for "t.late".
  void TearDown() override {
    set_global_level(Level::warning);
    for (const char* name : {"t", "t.a", "t.a.b", "t.other", "t.ab"})
      reset_level(name);
  }
};

TEST_F(Logging, OneLoggerPerNameAcrossThreads) {
  std::vector<Logger*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element, so the vector needs no lock, and i is captured by
    // value because the loop goes on changing it.
    threads.emplace_back([&seen, i] { seen[i] = &get_logger("t.concurrent"); });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(std::set<Logger*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &get_logger("t.concurrent"));
  EXPECT_NE(&get_logger("t.a"), &get_logger("t.a.b"));
  EXPECT_EQ(get_logger("t.a.b").name(), "t.a.b");
}

TEST_F(Logging, DefaultLevelIsWarning) {
  Logger& log = get_logger("t.a");
  EXPECT_EQ(global_level(), Level::warning);
  EXPECT_FALSE(log.is_debug_enabled());
  EXPECT_FALSE(log.is_enabled_for(Level::info));
  EXPECT_TRUE(log.is_enabled_for(Level::warning));
  EXPECT_TRUE(log.is_enabled_for(Level::error));
}

TEST_F(Logging, LevelsApplyToDottedChildrenUnlessNearerSet) {
  Logger& parent = get_logger("t.a");
  Logger& child = get_logger("t.a.b");
  Logger& sibling = get_logger("t.ab");  // a name prefix, not a child

  set_level("t.a", Level::debug);
  EXPECT_TRUE(parent.is_debug_enabled());
  EXPECT_TRUE(child.is_debug_enabled());
  EXPECT_FALSE(sibling.is_debug_enabled());

  set_level("t.a.b", Level::error);
  // The nearer level wins even when it is the stricter one: debug on "t.a" would let this warning
  // through, error on "t.a.b" does not.
  EXPECT_FALSE(child.is_enabled_for(Level::warning));
  EXPECT_TRUE(parent.is_debug_enabled());

  // A level set before the logger exists applies when it is created.
  set_level("t.late", Level::info);
  EXPECT_TRUE(get_logger("t.late.x").is_enabled_for(Level::info));
  reset_level("t.late");
  // The logger exists by now, so removing its parent's level must reach it too; it falls back to
  // the global warning level.
  EXPECT_FALSE(get_logger("t.late.x").is_enabled_for(Level::info));

  // With both nearer levels gone, the global level decides for the child in the checks that
  // follow.
  reset_level("t.a");
  reset_level("t.a.b");
  set_global_level(Level::off);
  EXPECT_FALSE(child.is_enabled_for(Level::error));
  // Off is a threshold, not a message level. A plain "level >= threshold" test would say yes here,
  // since both sides are equal.
  EXPECT_FALSE(child.is_enabled_for(Level::off));
  set_global_level(Level::info);
  EXPECT_TRUE(child.is_enabled_for(Level::info));
  EXPECT_FALSE(child.is_debug_enabled());
}

TEST_F(Logging, DisabledMessagesAreNeverFormatted) {
  Logger& log = get_logger("t.a");
  int formatted = 0;
  log.debug("value {}", Probe{&formatted});
  log.info("value {}", Probe{&formatted});
  EXPECT_EQ(formatted, 0);

  // The capture turns debug on for "t.a", so the call that was skipped before now formats its
  // argument, and exactly once.
  LogCapture capture("t.a");
  log.debug("value {}", Probe{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_THAT(capture.messages(), ElementsAre("value probe"));
}

TEST_F(Logging, CaptureRecordsExactLinesOfEveryLogger) {
  Logger& traced = get_logger("t.a.b");
  Logger& other = get_logger("t.other");
  {
    LogCapture capture("t.a");  // debug on for t.a and below
    EXPECT_TRUE(traced.is_debug_enabled());
    EXPECT_FALSE(other.is_debug_enabled());

    traced.debug("Dispatch {} -> {}", "'MOVE'", "MoveParser");
    traced.debug("{braces kept}");  // a ready message is not a format
    other.debug("not recorded: debug is off here");
    other.warning("skipped {} tokens", 3);
    other.error(std::string("ready message"));

    // Recording is not limited to "t.a": lines from "t.other" appear as well, but only those its
    // own warning level lets through.
    EXPECT_THAT(capture.records(),
                ElementsAre(Record{"t.a.b", Level::debug, "Dispatch 'MOVE' -> MoveParser"},
                            Record{"t.a.b", Level::debug, "{braces kept}"},
                            Record{"t.other", Level::warning, "skipped 3 tokens"},
                            Record{"t.other", Level::error, "ready message"}));
    capture.clear();
    EXPECT_THAT(capture.records(), IsEmpty());
  }
  EXPECT_FALSE(traced.is_debug_enabled());

  // Two captures on the same logger: debug stays on until the last one ends.
  auto outer = std::make_unique<LogCapture>("t.a.b");
  {
    LogCapture inner("t.a.b");
    traced.debug("both");
    EXPECT_THAT(inner.messages(), ElementsAre("both"));
  }
  // The inner capture has ended while the outer one still needs debug, so ending a capture must
  // not simply restore the default level.
  EXPECT_TRUE(traced.is_debug_enabled());
  outer.reset();
  EXPECT_FALSE(traced.is_debug_enabled());
}

TEST_F(Logging, StderrGetsOnlyLinesItsLevelLetThrough) {
  Logger& log = get_logger("t.a");
  LogCapture capture("t.a");
  ::testing::internal::CaptureStderr();
  log.debug("captured only");
  log.warning("shown {}", 1);
  log.info("captured too");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Of the three lines only the warning passes the logger's normal level; the debug and info lines
  // reach the capture alone.
  EXPECT_EQ(printed, "WARNING:t.a:shown 1\n");
  EXPECT_THAT(capture.messages(), ElementsAre("captured only", "shown 1", "captured too"));
}

TEST_F(Logging, ConcurrentLoggingLosesNothing) {
  LogCapture capture("t.a");
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // These loggers sit below "t.a", so they get debug from the capture although they are first
      // requested while it is running.
      Logger& log = get_logger(fmt::format("t.a.thread{}", t));
      for (int i = 0; i < kEach; ++i)
        log.debug("{} {}", t, i);
    });
  }
  for (auto& thread : threads)
    thread.join();
  // 4 threads times 200 messages makes 800 records. Only the count is checked, since the order
  // between threads is not fixed.
  EXPECT_EQ(capture.records().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
