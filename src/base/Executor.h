#pragma once
// An executor decides where a piece of work runs: it takes the work and runs it now, queues it for
// a thread of its own choosing or posts it to a window's thread. Core modules report through one
// that their caller hands them, so a report reaches its receiver in one hop. An executor must not
// block for long: it is called from worker threads, sometimes with a lock held, so it hands the
// work on (or runs short code that does not call back into whoever called it).

#include <functional>

namespace base {

using Task = std::function<void()>;
using Executor = std::function<void(Task)>;

// Runs the work at once on the calling thread.
inline Executor InlineExecutor() {
  return [](Task task) {
    if (task) task();
  };
}

}  // namespace base
