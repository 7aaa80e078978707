#include "app/system/ProcessAffinity.h"

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace app {

bool RestrictToFirstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  // The mask belongs to each thread and is inherited by the threads it creates, so every thread
  // that exists now gets it: the GUI thread, the network client's thread and Qt's helpers. Threads
  // started later (scans, runs) inherit it from whichever of them starts them.
  bool all = true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    if (sched_setaffinity(tid, sizeof set, &set) != 0) all = false;
  }
  if (error) return sched_setaffinity(0, sizeof set, &set) == 0;
  return all;
}

std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

}  // namespace app
