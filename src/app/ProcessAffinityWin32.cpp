#include "app/ProcessAffinity.h"

#include <windows.h>

namespace app {

bool RestrictToFirstProcessor() {
  // The process mask covers every thread of the process, those that exist and those started later.
  return SetProcessAffinityMask(GetCurrentProcess(), 1) != 0;
}

}  // namespace app
