#include <windows.h>

#include "app/system/MemoryTrimmer.h"

namespace app {

void TrimProcessMemory() {
  // Minimum and maximum both -1: the system takes as many pages as it can out of the working set.
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

}  // namespace app
