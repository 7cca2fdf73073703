/*
 * Measures a scope by taking readings in enter() and subtracting them in exit(), which also ranks
 * the profiled functions and builds the result. Processor times come from a replaceable source
 * shared by all contexts, the memory peak from the process-wide tracer, and the call figures from
 * each context's own profiler. The remaining functions turn raw figures into report rows and JSON.
 */
#include "ostrevan/profiling.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "ostrevan/core/memtrace.hpp"

namespace ostrevan {

namespace {

using core::json::Value;
namespace memtrace = core::memtrace;

const bool CPU_TIMES_AVAILABLE = core::clock::cpu_times_available();

// Returned by reference so that set_cpu_time_source can replace it in place. A replacement between
// enter() and exit() would make exit() subtract readings of two different sources.
profiling_detail::CpuTimeSource& cpu_time_source() {
  static profiling_detail::CpuTimeSource source{CPU_TIMES_AVAILABLE,
                                                &core::clock::process_cpu_times};
  return source;
}

Value optional_value(const std::optional<double>& value) {
  return value ? Value(*value) : Value(nullptr);
}

// NaN gives 0.0 too, since its comparison is false.
double positive_or_zero(double value) {
  return value > 0.0 ? value : 0.0;
}

}  // namespace

namespace profiling_detail {

CpuTimeSource set_cpu_time_source(CpuTimeSource source) {
  return std::exchange(cpu_time_source(), std::move(source));
}

std::string directory_part(const std::string& path) {
  const std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) return "";
  // The last separator is kept at first so that a head made only of separators can be recognised:
  // "//c" gives "//", while "a//c" gives "a//" here and "a" after the loop.
  std::string head = path.substr(0, separator + 1);
  if (head.find_first_not_of('/') == std::string::npos) return head;
  // The check above guarantees a character other than '/', so the loop stops before the string is
  // empty.
  while (head.back() == '/')
    head.pop_back();
  return head;
}

// Own time is spread over all calls, but cumulative time over primitive calls only, because
// recursion does not add to it again. With 10 calls, 2 of them primitive, 1 s internal and 4 s
// cumulative, the averages are 0.1 s and 2 s.
FunctionProfile function_profile_of(const core::callprof::FunctionStat& stat) {
  const double calls = static_cast<double>(stat.total_calls);
  const double primitive = static_cast<double>(stat.primitive_calls);
  return {stat.file + ":" + std::to_string(stat.line) + "(" + stat.function + ")",
          static_cast<std::int64_t>(stat.total_calls),
          stat.internal_s,
          stat.cumulative_s,
          stat.total_calls != 0 ? stat.internal_s / calls : 0.0,
          stat.primitive_calls != 0 ? stat.cumulative_s / primitive : 0.0};
}

}  // namespace profiling_detail

Value FunctionProfile::to_dict() const {
  Value out = Value::object();
  out["function"] = function;
  out["calls"] = calls;
  out["total_time_s"] = total_time_s;
  out["cumul_time_s"] = cumul_time_s;
  out["per_call_total_s"] = per_call_total_s;
  out["per_call_cumul_s"] = per_call_cumul_s;
  return out;
}

Value ProfilingResult::to_dict() const {
  Value out = Value::object();
  out["wall_clock_s"] = wall_clock_s;
  out["cpu_user_s"] = optional_value(cpu_user_s);
  out["cpu_system_s"] = optional_value(cpu_system_s);
  out["peak_memory_mb"] = peak_memory_mb;
  out["prof_file"] = prof_file ? Value(*prof_file) : Value(nullptr);
  Value functions = Value::array();
  for (const FunctionProfile& function : top_functions)
    functions.push_back(function.to_dict());
  out["top_functions"] = std::move(functions);
  return out;
}

std::string ProfilingResult::to_json(bool compact) const {
  return compact ? core::json::dumps_compact(to_dict()) : core::json::dumps(to_dict(), 2);
}

bool cpu_times_available() {
  return CPU_TIMES_AVAILABLE;
}

ProfilerContext::ProfilerContext(std::int64_t top_n, std::optional<std::string> prof_output)
    : _top_n(top_n),
      _prof_output(std::move(prof_output)),
      _profiler(std::make_unique<core::callprof::CallProfiler>()) {}

ProfilerContext& ProfilerContext::enter() {
  // Remembered for exit(), which may stop only a tracer that this context started. Starting it
  // before the clock is read keeps its start-up out of the wall time.
  _was_tracing = memtrace::is_tracing();
  if (!_was_tracing) memtrace::start();
  _wall_start = core::clock::steady_seconds();
  const auto& cpu = cpu_time_source();
  // The sample can itself be empty; exit() then leaves both processor times absent.
  if (cpu.available) _cpu_before = cpu.sample();
  _profiler->enable();
  return *this;
}

void ProfilerContext::exit(std::exception_ptr) {
  // Disabled first, so that the work of exit() itself is not profiled.
  _profiler->disable();
  const double wall_clock_s = core::clock::steady_seconds() - _wall_start;
  // Read before the tracer may be stopped below.
  const std::size_t peak = memtrace::get_traced_memory().peak;
  if (!_was_tracing) memtrace::stop();
  const double peak_memory_mb = static_cast<double>(peak) / 1048576.0;

  std::optional<double> cpu_user_s;
  std::optional<double> cpu_system_s;
  const auto& cpu = cpu_time_source();
  if (cpu.available && _cpu_before) {
    if (const auto now = cpu.sample()) {
      cpu_user_s = positive_or_zero(now->user_s - _cpu_before->user_s);
      cpu_system_s = positive_or_zero(now->system_s - _cpu_before->system_s);
    }
  }

  if (_prof_output && !_prof_output->empty()) {
    const std::string folder = profiling_detail::directory_part(*_prof_output);
    // A bare file name such as "run.out" has an empty folder part, and no folder is created for
    // it.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    _profiler->dump_stats(*_prof_output);
  }

  result = ProfilingResult{wall_clock_s,   cpu_user_s,       cpu_system_s,
                           peak_memory_mb, _top_functions(), _prof_output};
}

std::vector<FunctionProfile> ProfilerContext::_top_functions() const {
  std::vector<FunctionProfile> out;
  // Negative values must leave here: the unsigned cast below would turn -1 into a huge limit, and
  // every function would be reported.
  if (_top_n <= 0) return out;
  std::vector<core::callprof::FunctionStat> stats = _profiler->stats();
  // Stable, so functions with equal cumulative time keep the order in which the profiler lists
  // them.
  std::stable_sort(stats.begin(), stats.end(), [](const auto& left, const auto& right) {
    return left.cumulative_s > right.cumulative_s;
  });
  if (static_cast<std::uint64_t>(_top_n) < stats.size())
    stats.resize(static_cast<std::size_t>(_top_n));
  for (const auto& stat : stats)
    out.push_back(profiling_detail::function_profile_of(stat));
  return out;
}

}  // namespace ostrevan
