#pragma once
// Polls a condition that another thread makes true, up to a limit, so that a test whose condition
// never comes fails at its assertion instead of hanging until the test runner's time-out.

#include <chrono>
#include <thread>

namespace testsupport {

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
