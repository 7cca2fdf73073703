/*
 * Records instrumented calls on a shadow stack for each profiler and folds every closed call into
 * per-function totals and caller-to-callee edges. ScopedCall passes its begin and end to the
 * profilers enabled in the current thread; enter pushes a Frame, and close_top pops it and charges
 * the elapsed time to the function, the parent frame and the edge. Enabling and disabling maintain
 * both the thread's list and the process-wide counter that the inline check in the header reads.
 * The reports read only what closed calls have added, so a call still open shows up with no time
 * of its own.
 */
#include "ostrevan/core/callprof.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <unistd.h>

#include "ostrevan/core/clock.hpp"

namespace ostrevan::core::callprof {

namespace detail {
// Constant initialization makes the counter usable by instrumented calls that run during static
// initialization of other translation units.
constinit std::atomic<int> enabled_profilers{0};
}  // namespace detail

namespace {

constexpr std::uint32_t NO_EDGE = UINT32_MAX;

// The statistics of one function; its times kept in nanoseconds until they are read.
struct FunctionRecord {
  FunctionStat stat;
  std::int64_t internal_ns = 0;
  std::int64_t cumulative_ns = 0;
  // Activations now open; a call that finds 0 is primitive.
  std::uint32_t active = 0;
};

struct Edge {
  std::uint32_t caller;
  std::uint32_t callee;
  std::uint64_t calls = 0;
  std::int64_t inclusive_ns = 0;
};

// `owner` is the address of the ScopedCall that opened the frame, and `child_ns` sums the elapsed
// times of its direct callees.
struct Frame {
  const void* owner;
  std::uint32_t function;
  std::uint32_t edge;
  std::int64_t start;
  std::int64_t child_ns = 0;
};

double seconds_of(std::int64_t ns) {
  return static_cast<double>(ns) / 1e9;
}

// Index of the bracket that opens the one closing at `close`, scanning backwards; npos if none.
std::size_t opening_of(std::string_view text, std::size_t close, char open_char, char close_char) {
  int depth = 0;
  // The index is unsigned, so it is tested before the decrement; the first character visited is
  // the one at `close`, which brings the depth to 1.
  for (std::size_t i = close + 1; i-- > 0;) {
    if (text[i] == close_char) ++depth;
    if (text[i] == open_char && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

bool ends_with_word(std::string_view text, std::string_view word) {
  if (!text.ends_with(word)) return false;
  if (text.size() == word.size()) return true;
  const char before = text[text.size() - word.size() - 1];
  return before == ' ' || before == ')' || before == '&';
}

}  // namespace

std::string function_name_of(std::string_view signature) {
  std::string_view text = trim_right(signature);
  // Template bindings: " [with T = int]" (gcc) or " [T = int]" (clang).
  if (text.ends_with(']')) {
    const std::size_t open = opening_of(text, text.size() - 1, '[', ']');
    if (open != std::string_view::npos && open > 0) text = trim_right(text.substr(0, open));
  }
  // Qualifiers can follow one another, so passes repeat until one strips nothing: "void C::f()
  // const &" loses "&" in the first pass and "const" in the second.
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view qualifier : {"const", "volatile", "noexcept", "&&", "&"}) {
      if (ends_with_word(text, qualifier)) {
        text = trim_right(text.substr(0, text.size() - qualifier.size()));
        stripped = true;
      }
    }
  }
  if (text.ends_with(')')) {
    // Matching from the last ')' finds the whole parameter list even when it nests: "void f(void
    // (*)(int))" is cut to "void f".
    const std::size_t open = opening_of(text, text.size() - 1, '(', ')');
    if (open != std::string_view::npos && open > 0) text = text.substr(0, open);
  }
  // The return type ends at the last blank outside brackets, unless that blank belongs to an
  // operator name ("operator bool", "operator new").
  int depth = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == '>' || c == ')') ++depth;
    if ((c == '<' || c == '(') && depth > 0) --depth;
    // In "void ns::C<int, 2>::f" the blank after the comma is at depth 1 and is passed over; the
    // one after "void" ends the scan, giving "ns::C<int, 2>::f".
    if (c == ' ' && depth == 0) {
      if (trim_right(text.substr(0, i)).ends_with("operator")) continue;
      return std::string(text.substr(i + 1));
    }
  }
  // Reached when there is no return type to cut off, as for constructors and conversion operators.
  return std::string(text);
}

// Functions and edges are only ever appended and are referred to by index, so frames and maps stay
// valid when the vectors reallocate.
struct CallProfiler::Impl {
  Clock clock;
  bool enabled = false;
  std::vector<Impl*>* thread_list = nullptr;
  std::vector<FunctionRecord> functions;
  std::unordered_map<const CallSite*, std::uint32_t> by_site;
  std::unordered_map<std::string, std::uint32_t> by_identity;
  std::vector<Edge> edges;
  std::unordered_map<std::uint64_t, std::uint32_t> edge_of_pair;
  std::vector<Frame> frames;

  std::uint32_t function_of(const CallSite& site) {
    // The address lookup spares repeated calls from building and hashing the identity string.
    if (auto found = by_site.find(&site); found != by_site.end()) return found->second;
    // One function may have several sites (an inline function in several libraries).
    std::string identity = std::string(site.file) + '\n' + std::to_string(site.line) + '\n' +
                           std::string(site.signature);
    auto [place, added] =
        by_identity.try_emplace(std::move(identity), static_cast<std::uint32_t>(functions.size()));
    if (added) {
      FunctionRecord record;
      record.stat.file = site.file;
      record.stat.line = site.line;
      record.stat.function = function_name_of(site.signature);
      functions.push_back(std::move(record));
    }
    by_site.emplace(&site, place->second);
    return place->second;
  }

  std::uint32_t edge_of(std::uint32_t caller, std::uint32_t callee) {
    // Caller in the upper half, callee in the lower: caller 2 and callee 5 give 0x200000005, so
    // the reverse call has a key of its own.
    const std::uint64_t key = (static_cast<std::uint64_t>(caller) << 32) | callee;
    auto [place, added] = edge_of_pair.try_emplace(key, static_cast<std::uint32_t>(edges.size()));
    if (added) edges.push_back({caller, callee});
    return place->second;
  }

  void enter(const void* owner, const CallSite& site) noexcept {
    try {
      const std::uint32_t function = function_of(site);
      const std::uint32_t edge =
          frames.empty() ? NO_EDGE : edge_of(frames.back().function, function);
      // With room reserved first, push_back needs no allocation, so `active` is not raised for a
      // frame that then fails to be stored. The clock is read last, which leaves this bookkeeping
      // out of the callee's time.
      frames.reserve(frames.size() + 1);
      ++functions[function].active;
      frames.push_back({owner, function, edge, clock()});
    } catch (...) {
      // Out of memory: this call goes unrecorded.
    }
  }

  void leave(const void* owner) noexcept {
    // A call without a frame here is ignored: it began before this profiler was enabled, was
    // closed by disable, or could not be recorded by enter.
    if (frames.empty() || frames.back().owner != owner) return;
    close_top(clock());
  }

  // Needs a non-empty stack. If f runs 100 ns and calls itself for 40 ns, the inner close adds 40
  // to internal time and the outer adds 100 - 40 = 60. Cumulative time gets only the outer 100,
  // with two total calls and one primitive call.
  void close_top(std::int64_t now) noexcept {
    const Frame frame = frames.back();
    frames.pop_back();
    const std::int64_t elapsed = now - frame.start;
    FunctionRecord& record = functions[frame.function];
    record.internal_ns += elapsed - frame.child_ns;
    ++record.stat.total_calls;
    const bool outermost = --record.active == 0;
    if (outermost) {
      ++record.stat.primitive_calls;
      record.cumulative_ns += elapsed;
    }
    // The parent is charged even for a recursive call, because its internal time must exclude
    // every instrumented callee.
    if (!frames.empty()) frames.back().child_ns += elapsed;
    if (frame.edge != NO_EDGE) {
      Edge& edge = edges[frame.edge];
      ++edge.calls;
      if (outermost) edge.inclusive_ns += elapsed;
    }
  }
};

namespace {

// The pointers do not own their profilers; each stays listed until its disable runs.
thread_local std::vector<CallProfiler::Impl*> enabled_in_thread;

}  // namespace

CallProfiler::CallProfiler(Clock clock) : impl_(std::make_unique<Impl>()) {
  impl_->clock = clock != nullptr ? clock : &core::clock::steady_nanoseconds;
}

CallProfiler::~CallProfiler() {
  // Takes the raw pointer out of the thread's list before Impl is freed.
  disable();
}

void CallProfiler::enable() {
  if (impl_->enabled) return;
  // The push can throw, so it comes before the flag and the counter change.
  enabled_in_thread.push_back(impl_.get());
  impl_->thread_list = &enabled_in_thread;
  impl_->enabled = true;
  detail::enabled_profilers.fetch_add(1);
}

void CallProfiler::disable() {
  if (!impl_->enabled) return;
  // One reading closes all open frames, innermost first, so they end at the same instant.
  const std::int64_t now = impl_->clock();
  while (!impl_->frames.empty())
    impl_->close_top(now);
  // The list remembered by enable is the one that holds this profiler.
  auto& list = *impl_->thread_list;
  list.erase(std::remove(list.begin(), list.end(), impl_.get()), list.end());
  impl_->thread_list = nullptr;
  impl_->enabled = false;
  detail::enabled_profilers.fetch_sub(1);
}

bool CallProfiler::enabled() const {
  return impl_->enabled;
}

std::vector<FunctionStat> CallProfiler::stats() const {
  std::vector<FunctionStat> out;
  out.reserve(impl_->functions.size());
  for (const FunctionRecord& record : impl_->functions) {
    out.push_back(record.stat);
    out.back().internal_s = seconds_of(record.internal_ns);
    out.back().cumulative_s = seconds_of(record.cumulative_ns);
  }
  return out;
}

void CallProfiler::write_callgrind(std::ostream& out) const {
  const auto& functions = impl_->functions;
  // Name compression: a file or function is named in full once, then by its number.
  std::unordered_map<std::string, std::size_t> file_ids;
  std::unordered_map<std::string, std::size_t> name_ids;
  auto named = [&out](std::unordered_map<std::string, std::size_t>& ids, const std::string& name) {
    // The size is taken before the insertion, so numbers start at 1.
    auto [place, added] = ids.try_emplace(name, ids.size() + 1);
    out << '(' << place->second << ')';
    if (added) out << ' ' << name;
    out << '\n';
  };
  std::vector<std::vector<const Edge*>> calls_of(functions.size());
  for (const Edge& edge : impl_->edges)
    calls_of[edge.caller].push_back(&edge);

  out << "# callgrind format\n"
      << "version: 1\n"
      << "creator: ostrevan call profiler\n"
      << "pid: " << ::getpid() << "\n"
      << "positions: line\n"
      << "event: ns : Time (ns)\n"
      << "events: ns\n";
  std::int64_t total = 0;
  for (std::size_t index = 0; index < functions.size(); ++index) {
    const FunctionStat& function = functions[index].stat;
    out << "\nfl=";
    named(file_ids, function.file);
    out << "fn=";
    named(name_ids, function.function);
    out << function.line << ' ' << functions[index].internal_ns << '\n';
    // Only internal times are summed; adding edge times would count callees twice.
    total += functions[index].internal_ns;
    for (const Edge* edge : calls_of[index]) {
      const FunctionStat& callee = functions[edge->callee].stat;
      out << "cfi=";
      named(file_ids, callee.file);
      out << "cfn=";
      named(name_ids, callee.function);
      out << "calls=" << edge->calls << ' ' << callee.line << '\n'
          << function.line << ' ' << edge->inclusive_ns << '\n';
    }
  }
  out << "\nsummary: " << total << "\ntotals: " << total << "\n";
}

void CallProfiler::dump_stats(const std::filesystem::path& path) const {
  std::ostringstream text;
  write_callgrind(text);
  const std::string content = std::move(text).str();
  // The temporary sits beside the target, so the rename stays within one directory: "out.cg" in
  // process 42 is written as "out.cg.tmp42".
  const std::filesystem::path temporary =
      path.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  auto failed = [&path](int error) {
    throw std::filesystem::filesystem_error("cannot write profiler statistics", path,
                                            std::error_code(error, std::generic_category()));
  };
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) failed(errno);
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // Saved now because fclose may overwrite errno.
  const int write_error = errno;
  // fclose runs even after a short write, and its result counts because buffered data may only
  // reach the file then.
  if (std::fclose(file) != 0 || !written) {
    const int error = written ? errno : write_error;
    std::remove(temporary.c_str());
    failed(error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    failed(error);
  }
}

void ScopedCall::begin(const CallSite& site) noexcept {
  // The process-wide counter may be non-zero because of another thread's profiler.
  if (enabled_in_thread.empty()) return;
  for (CallProfiler::Impl* profiler : enabled_in_thread)
    profiler->enter(this, site);
  active_ = true;
}

void ScopedCall::end() noexcept {
  // The list may have changed since begin; leave checks the owner, so a profiler enabled in
  // between skips this call.
  for (CallProfiler::Impl* profiler : enabled_in_thread)
    profiler->leave(this);
}

}  // namespace ostrevan::core::callprof
