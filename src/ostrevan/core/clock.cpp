/*
 * Wraps std::chrono::steady_clock and POSIX getrusage, and where <sys/resource.h> is absent the
 * processor-time functions compile down to fixed "not available" answers.
 */
#include "ostrevan/core/clock.hpp"

#include <cerrno>
#include <chrono>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#define OSTREVAN_HAS_GETRUSAGE 1
#endif

namespace ostrevan::core::clock {

namespace {

#ifdef OSTREVAN_HAS_GETRUSAGE
// Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
double seconds_of(const timeval& value) {
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}
#endif

}  // namespace

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t steady_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::optional<CpuTimes> process_cpu_times() {
#ifdef OSTREVAN_HAS_GETRUSAGE
  rusage usage{};
  // A failed call gives an absent value, so callers cannot mistake it for zero consumption.
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  return CpuTimes{seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
#else
  return std::nullopt;
#endif
}

bool cpu_times_available() {
  // Decided once: getrusage either exists and answers or fails with ENOSYS for good.
  static const bool available = [] {
#ifdef OSTREVAN_HAS_GETRUSAGE
    rusage usage{};
    // errno is read only after a failed call. A failure other than ENOSYS still counts as
    // available, so process_cpu_times() can be empty even when this is true.
    return ::getrusage(RUSAGE_SELF, &usage) == 0 || errno != ENOSYS;
#else
    return false;
#endif
  }();
  return available;
}

}  // namespace ostrevan::core::clock
