/*
 * Pins down what callers of run_parallel may count on: one call per index for various worker
 * counts, no other thread when one worker is asked for, and a predictable exception when several
 * tasks fail.
 */
#include "ostrevan/core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrevan::core::run_parallel;
using ostrevan::core::worker_count;

TEST(WorkerCount, TakesTheRequestOrTheMachine) {
  EXPECT_EQ(worker_count(3), 3U);
  EXPECT_GE(worker_count(0), 1U);
}

TEST(RunParallel, CallsEveryIndexOnceWhateverTheWorkers) {
  for (unsigned workers : {0U, 1U, 2U, 8U, 64U}) {
    // Covers no tasks at all, fewer tasks than workers and many more tasks than workers.
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> calls(count);
      run_parallel(count, workers, [&](std::size_t i) { calls[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(calls[i].load(), 1) << "workers " << workers << " count " << count;
    }
  }
}

TEST(RunParallel, OneWorkerStaysOnTheCallingThread) {
  // A plain set without a lock will do, because the calls are expected on this thread alone.
  std::set<std::thread::id> threads;
  run_parallel(10, 1, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(RunParallel, RunsEveryTaskAndRethrowsTheLowestFailure) {
  std::atomic<int> ran{0};
  try {
    run_parallel(100, 4, [&](std::size_t i) {
      ran.fetch_add(1);
      // Either task may throw first in time; the lower index decides, so the result does not
      // depend on scheduling.
      if (i == 70 || i == 30) throw std::runtime_error("task " + std::to_string(i));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "task 30");
  }
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
