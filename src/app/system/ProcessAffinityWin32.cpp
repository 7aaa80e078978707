#include "app/system/ProcessAffinity.h"

#include <windows.h>

namespace app {

bool RestrictToFirstProcessor() {
  // The process mask covers every thread of the process, those that exist and those started later.
  return SetProcessAffinityMask(GetCurrentProcess(), 1) != 0;
}

std::vector<int> AllowedProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  std::vector<int> processors;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return processors;
  for (int cpu = 0; cpu < static_cast<int>(sizeof(DWORD_PTR) * 8); ++cpu) {
    if (process & (DWORD_PTR{1} << cpu)) processors.push_back(cpu);
  }
  return processors;
}

}  // namespace app
