/*
 * Switches allocation tracing on and off and reads its figures from the shared atomic State that
 * note_allocation and note_release update.
 */
#include "ostrevan/core/memtrace.hpp"

#include <algorithm>

namespace ostrevan::core::memtrace {

namespace detail {
constinit State state;
}  // namespace detail

namespace {

using detail::state;

// A negative counter reads as 0; cast directly, -1 would become a huge size.
std::size_t bytes_of(std::int64_t value) {
  return static_cast<std::size_t>(std::max<std::int64_t>(value, 0));
}

}  // namespace

bool is_tracing() {
  return state.tracing.load();
}

void start() {
  // Tracing goes off before the counters are reset and on again only once they are zero.
  state.tracing.store(false);
  // Generation 0 marks untraced blocks; skip it when the counter wraps.
  if (state.generation.fetch_add(1) + 1 == 0) state.generation.fetch_add(1);
  state.current.store(0);
  state.peak.store(0);
  state.tracing.store(true);
}

void stop() {
  state.tracing.store(false);
  state.current.store(0);
  state.peak.store(0);
}

TracedMemory get_traced_memory() {
  if (!state.tracing.load()) return {};
  return {bytes_of(state.current.load()), bytes_of(state.peak.load())};
}

bool hooks_installed() {
  return state.hooks_installed.load();
}

}  // namespace ostrevan::core::memtrace
