/*
 * Measures the tracer from outside: each test starts it, allocates and frees with a form of new
 * and delete, and reads the byte counts back through get_traced_memory. The current and peak
 * counts belong to the whole process, so the tests share them and the fixture stops tracing after
 * each one. A start has to come before the allocation it is meant to count.
 */
#include "ostrevan/core/memtrace.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

namespace memtrace = ostrevan::core::memtrace;

constexpr std::size_t MIB = 1024 * 1024;

// Keeps the compiler from eliding an allocation that is never read.
void touch(volatile char* block) {
  block[0] = 1;
}

class MemTrace : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early, so a trace never stays on for the next test.
  void TearDown() override { memtrace::stop(); }
};

TEST_F(MemTrace, CountsTheBytesAllocatedWhileTracing) {
  ASSERT_TRUE(memtrace::hooks_installed());
  memtrace::start();
  auto block = std::make_unique<char[]>(MIB);
  touch(block.get());
  EXPECT_GE(memtrace::get_traced_memory().current, MIB);
  block.reset();
  const auto after = memtrace::get_traced_memory();
  EXPECT_LT(after.current, MIB);
  // The peak keeps the high mark after the block is gone, while current has dropped again.
  EXPECT_GE(after.peak, MIB);
}

TEST_F(MemTrace, EveryFormOfNewIsCountedAndGivenBack) {
  memtrace::start();
  const auto before = memtrace::get_traced_memory().current;
  struct alignas(64) Wide {
    char bytes[256];
  };
  auto* plain = new int(1);
  auto* array = new int[100];
  auto* nothrow = new (std::nothrow) char[1000];
  auto* aligned = new Wide;
  auto* aligned_array = new Wide[4];
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned_array) % 64, 0u);
  // The sum is 4 + 400 + 1000 + 5 * 256 = 2684 bytes with a four-byte int. It is a lower bound.
  EXPECT_GE(memtrace::get_traced_memory().current - before,
            sizeof(int) + 100 * sizeof(int) + 1000 + 5 * sizeof(Wide));
  delete plain;
  delete[] array;
  delete[] nothrow;
  delete aligned;
  delete[] aligned_array;
  // Exact equality: each form of delete must subtract just what its new added.
  EXPECT_EQ(memtrace::get_traced_memory().current, before);
}

TEST_F(MemTrace, SizesThatCannotCarryTheHeaderFail) {
  memtrace::start();
  volatile std::size_t huge = SIZE_MAX - 8;
  EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
  EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new (huge, std::align_val_t{64}, std::nothrow), nullptr);
  // A request that failed must leave no trace in the peak.
  EXPECT_EQ(memtrace::get_traced_memory().peak, 0u);
}

TEST_F(MemTrace, BlocksFromBeforeTheStartAreNotSubtracted) {
  auto early = std::make_unique<std::vector<char>>(MIB);
  memtrace::start();
  early.reset();
  EXPECT_EQ(memtrace::get_traced_memory().current, 0u);
  memtrace::stop();
  EXPECT_FALSE(memtrace::is_tracing());
  EXPECT_EQ(memtrace::get_traced_memory().peak, 0u);
}

TEST_F(MemTrace, RestartingForgetsTheEarlierTrace) {
  memtrace::start();
  auto block = std::make_unique<char[]>(MIB);
  touch(block.get());
  // The block belongs to the first trace, so freeing it now must not take 1 MiB off a count that
  // restarted at zero.
  memtrace::start();
  block.reset();
  EXPECT_EQ(memtrace::get_traced_memory().current, 0u);
  EXPECT_LT(memtrace::get_traced_memory().peak, MIB);
}

}  // namespace
