#pragma once

// The monotonic clock and the process's processor times.

#include <cstdint>
#include <optional>

namespace ostrevan::core::clock {

// Seconds of the monotonic clock (steady, high resolution; the origin is arbitrary).
double steady_seconds();

// The same clock in whole nanoseconds.
std::int64_t steady_nanoseconds();

// User and system processor seconds consumed by the process so far.
struct CpuTimes {
  double user_s = 0.0;
  double system_s = 0.0;
};

// True when the platform reports the process's processor times.
bool cpu_times_available();

// The process's processor times; absent when the platform does not report them.
std::optional<CpuTimes> process_cpu_times();

}  // namespace ostrevan::core::clock
