/*
 * Runs indexed tasks on the calling thread and helper threads, which draw indices from a shared
 * atomic counter until none are left.
 */
#include "ostrevan/core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrevan::core {

unsigned worker_count(unsigned requested) noexcept {
  if (requested > 0) return requested;
  // hardware_concurrency() may return 0 when the number is unknown.
  return std::max(1U, std::thread::hardware_concurrency());
}

void run_parallel(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  // One slot per task, so threads store exceptions without a lock.
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  // The caller is a worker too: 8 workers and 3 tasks give 2 helpers.
  const std::size_t helpers = std::min<std::size_t>(std::max(1U, workers), count) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i)
      threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one share the work.
  }
  work();
  // The helpers use this function's locals by reference, so they must finish before it returns or
  // rethrows.
  for (std::thread& thread : threads)
    thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace ostrevan::core
