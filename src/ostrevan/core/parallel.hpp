#pragma once

#include <cstddef>
#include <functional>

namespace ostrevan::core {

// The threads a step may use: `requested` when it is above zero, else the machine's hardware
// threads; never less than one.
unsigned worker_count(unsigned requested = 0) noexcept;

// Calls `task(i)` once for every i in [0, count), on up to `workers` threads of which the calling
// thread is one, and returns when every call has returned. Tasks are handed out in index order.
// When calls raise, every other call still runs, and the exception of the lowest index is
// rethrown. With one worker or one task everything runs on the calling thread.
void run_parallel(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& task);

}  // namespace ostrevan::core
