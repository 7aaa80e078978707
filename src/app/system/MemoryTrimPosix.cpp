/*
 * glibc's malloc_trim(0) returns free heap pages, keeping no padding.
 */
#include <malloc.h>

#include "app/system/MemoryTrimmer.h"

namespace app {

void TrimProcessMemory() {
  malloc_trim(0);
}

}  // namespace app
