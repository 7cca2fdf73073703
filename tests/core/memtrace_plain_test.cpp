#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "ostrevan/core/memtrace.hpp"

// This executable never traces: its blocks are plain malloc blocks, without the tracer's header.
extern "C" bool ostrevan_memtrace_wanted(int, char**) {
  return false;
}

namespace {

namespace memtrace = ostrevan::core::memtrace;

// A block freed as if it had a header would reach free() at the wrong address, which the
// sanitizer build reports; the tracer, with no headers to count by, stays at zero.
TEST(MemTraceNotWanted, EveryFormOfNewWorksWithoutTheTracer) {
  EXPECT_FALSE(memtrace::hooks_installed());
  memtrace::start();
  struct alignas(64) Wide {
    char bytes[256];
  };
  auto* plain = new int(1);
  auto* array = new int[100];
  auto* nothrow = new (std::nothrow) char[1000];
  auto* empty = new char[0];
  auto* aligned = new Wide;
  auto* aligned_array = new (std::nothrow) Wide[4];
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned_array) % 64, 0u);
  std::vector<char> grown;
  for (int i = 0; i < 100000; ++i)
    grown.push_back(static_cast<char>(i));
  EXPECT_EQ(memtrace::get_traced_memory().peak, 0u);
  delete plain;
  delete[] array;
  delete[] nothrow;
  delete[] empty;
  delete aligned;
  delete[] aligned_array;
  memtrace::stop();
}

}  // namespace
