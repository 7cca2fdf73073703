#pragma once

// Deterministic call profiler fed by instrumented functions.
//
// A function is instrumented by OSTREVAN_PROFILE_FUNCTION() as its first statement. While a
// CallProfiler is enabled in a thread, every instrumented call made in that thread is timed: calls,
// primitive calls (calls made while the function was not already active), internal time (without
// the instrumented functions it called) and cumulative time (counted once per outermost call, so
// recursion does not count twice). While no profiler is enabled anywhere, an instrumented call
// costs one relaxed atomic load and a branch. Defining OSTREVAN_NO_CALL_PROFILING compiles the
// macro out.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevan::core::callprof {

// The place of one instrumented function: the line of its OSTREVAN_PROFILE_FUNCTION() and the
// compiler's signature of the function.
struct CallSite {
  const char* file;
  std::uint32_t line;
  const char* signature;
};

// The figures of one function, as the profiler lists them.
struct FunctionStat {
  // The source file as the compiler named it.
  std::string file;
  std::uint32_t line = 0;
  // The qualified name without return type and parameters ("ostrevan::parse_cobol").
  std::string function;
  std::uint64_t primitive_calls = 0;
  std::uint64_t total_calls = 0;
  double internal_s = 0.0;
  double cumulative_s = 0.0;
};

// Time in nanoseconds; the steady clock unless a test gives another.
using Clock = std::int64_t (*)();

class CallProfiler {
 public:
  explicit CallProfiler(Clock clock = nullptr);
  ~CallProfiler();
  CallProfiler(const CallProfiler&) = delete;
  CallProfiler& operator=(const CallProfiler&) = delete;

  // Starts observing the instrumented calls of the calling thread; the statistics keep counting
  // from earlier enabled periods. Enable and disable in the same thread.
  void enable();
  // Stops observing. Calls still open are closed now, as if they returned.
  void disable();
  bool enabled() const;

  // One entry per function seen, in the order in which each was first called.
  std::vector<FunctionStat> stats() const;

  // The statistics in the callgrind profile format (read by callgrind_annotate, KCachegrind and
  // QCachegrind): one event "ns", each function's internal time as its self cost at its line, and
  // for each caller and callee the calls and the time spent in the callee. Time in a call that
  // recurses into a function already active is counted at the outermost call only.
  void write_callgrind(std::ostream& out) const;
  // write_callgrind into `path`, through a temporary file renamed over it. Throws
  // std::filesystem::filesystem_error when the file cannot be written.
  void dump_stats(const std::filesystem::path& path) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The readable name of a compiler-written signature: return type, parameters, qualifiers and
// template bindings removed ("int ns::C<T>::f(int) const [with T = int]" gives "ns::C<T>::f").
std::string function_name_of(std::string_view signature);

namespace detail {

// How many profilers are enabled in the process; instrumented calls do nothing while 0.
extern constinit std::atomic<int> enabled_profilers;

}  // namespace detail

// Times one call of an instrumented function for every profiler enabled in the thread.
class ScopedCall {
 public:
  explicit ScopedCall(const CallSite& site) noexcept {
    if (detail::enabled_profilers.load(std::memory_order_relaxed) != 0) [[unlikely]]
      begin(site);
  }
  ~ScopedCall() {
    if (active_) [[unlikely]]
      end();
  }
  ScopedCall(const ScopedCall&) = delete;
  ScopedCall& operator=(const ScopedCall&) = delete;

 private:
  void begin(const CallSite& site) noexcept;
  void end() noexcept;

  bool active_ = false;
};

}  // namespace ostrevan::core::callprof

#define OSTREVAN_CALLPROF_JOIN2(a, b) a##b
#define OSTREVAN_CALLPROF_JOIN(a, b) OSTREVAN_CALLPROF_JOIN2(a, b)

#ifdef OSTREVAN_NO_CALL_PROFILING
#define OSTREVAN_PROFILE_FUNCTION() static_cast<void>(0)
#else
#define OSTREVAN_PROFILE_FUNCTION()                                             \
  static constexpr ::ostrevan::core::callprof::CallSite OSTREVAN_CALLPROF_JOIN( \
      ostrevan_call_site_, __LINE__){__FILE__, __LINE__, __PRETTY_FUNCTION__};  \
  const ::ostrevan::core::callprof::ScopedCall OSTREVAN_CALLPROF_JOIN(          \
      ostrevan_scoped_call_, __LINE__)(OSTREVAN_CALLPROF_JOIN(ostrevan_call_site_, __LINE__))
#endif
