/*
 * Reads the clock once, breaks it into local time with the reentrant localtime_r, and takes the
 * millisecond from that same reading so the two agree.
 */
#include <chrono>

#include "base/Time.h"

namespace base {

std::tm LocalTimeNow(int* millisecond) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  if (millisecond != nullptr) {
    const auto sinceEpoch = now.time_since_epoch();
    *millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  }
  return local;
}

}  // namespace base
