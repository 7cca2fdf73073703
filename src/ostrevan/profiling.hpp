#pragma once

// Measures an operation that the caller wraps: wall-clock and processor time, the peak of traced
// memory (ostrevan/core/memtrace.hpp) and the instrumented functions with the highest cumulative
// time (ostrevan/core/callprof.hpp), optionally writing the call statistics to a file.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/clock.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan {

// The figures of one profiled function.
struct FunctionProfile {
  // "file:line(function)".
  std::string function;
  // Every call, recursive ones included.
  std::int64_t calls;
  // Seconds in the function itself, without the instrumented functions it called.
  double total_time_s;
  // Seconds in the function and what it called, counted once per outermost call.
  double cumul_time_s;
  // total_time_s / calls; 0.0 without calls.
  double per_call_total_s;
  // cumul_time_s / primitive calls (those made while the function was not active); 0.0 without.
  double per_call_cumul_s;

  // {"function", "calls", "total_time_s", "cumul_time_s", "per_call_total_s", "per_call_cumul_s"}.
  core::json::Value to_dict() const;
  bool operator==(const FunctionProfile&) const = default;
};

// The measurements of one wrapped operation.
struct ProfilingResult {
  double wall_clock_s;
  // Absent when the platform does not report processor times.
  std::optional<double> cpu_user_s;
  std::optional<double> cpu_system_s;
  // The tracer's peak in bytes / 1048576.
  double peak_memory_mb;
  // Highest cumulative time first.
  std::vector<FunctionProfile> top_functions;
  // The statistics file path as given; absent when none was given.
  std::optional<std::string> prof_file;

  // {"wall_clock_s", "cpu_user_s", "cpu_system_s", "peak_memory_mb", "prof_file",
  // "top_functions"}; absent values are null.
  core::json::Value to_dict() const;
  // The JSON text of to_dict(): indented by 2, or on one line without any blank when compact.
  std::string to_json(bool compact = false) const;
  bool operator==(const ProfilingResult&) const = default;
};

// True when the platform reports the process's processor times; decided once, when the library
// is loaded.
bool cpu_times_available();

// A scope around an operation: enter() before it, exit() after it (see run_profiled). The memory
// tracer is process-wide: a context leaves it on or off as it found it, and when it was on
// already, the peak reported is the tracer's own peak since it was started. The call profiler is
// the context's own, kept for its whole life, so a context entered again reports the calls of
// every scope so far. Calls are observed in the thread that entered the context.
class ProfilerContext {
 public:
  // `top_n`: how many functions to report (none when 0 or less). `prof_output`: where to write the
  // call statistics (callgrind format, see CallProfiler::write_callgrind); nothing is written
  // when it is absent or empty.
  explicit ProfilerContext(std::int64_t top_n = 50,
                           std::optional<std::string> prof_output = std::nullopt);

  // Starts the tracer if it is off, reads the clock and the processor times, enables the profiler.
  ProfilerContext& enter();

  // Finishes the measurement and stores it in `result`; `failure` (the wrapped operation's, if
  // any) is ignored and never swallowed: the caller rethrows it. Throws
  // std::filesystem::filesystem_error when the statistics file or its folders cannot be written;
  // then `result` keeps its earlier value, with the profiler already disabled and a tracer that
  // this context started already stopped.
  void exit(std::exception_ptr failure = nullptr);

  // Absent until the first exit; the result of the latest exit afterwards.
  std::optional<ProfilingResult> result;

 private:
  std::int64_t _top_n;
  std::optional<std::string> _prof_output;
  std::unique_ptr<core::callprof::CallProfiler> _profiler;
  double _wall_start = 0.0;
  std::optional<core::clock::CpuTimes> _cpu_before;
  bool _was_tracing = false;

  std::vector<FunctionProfile> _top_functions() const;
};

// Runs `operation` inside `context` and returns what it returns. A failure of the operation
// propagates after the context has stored its result; a failure of exit() replaces it.
template <class Operation>
std::invoke_result_t<Operation&> run_profiled(ProfilerContext& context, Operation&& operation) {
  using Result = std::invoke_result_t<Operation&>;
  context.enter();
  auto wrapped = [&]() -> Result {
    try {
      return std::invoke(operation);
    } catch (...) {
      context.exit(std::current_exception());
      throw;
    }
  };
  if constexpr (std::is_void_v<Result>) {
    wrapped();
    context.exit();
  } else {
    Result value = wrapped();
    context.exit();
    return value;
  }
}

namespace profiling_detail {

// Where a context takes the process's processor times from; tests replace it.
struct CpuTimeSource {
  bool available;
  std::function<std::optional<core::clock::CpuTimes>()> sample;
};

// Installs `source` and returns the one it replaces.
CpuTimeSource set_cpu_time_source(CpuTimeSource source);

// The folder part of a path: up to its last '/', without the separators that end it unless it is
// made of separators only ("a/b/c" gives "a/b", "c" gives "", "/c" gives "/").
std::string directory_part(const std::string& path);

// The reported figures of one function of the profiler's statistics.
FunctionProfile function_profile_of(const core::callprof::FunctionStat& stat);

}  // namespace profiling_detail

}  // namespace ostrevan
