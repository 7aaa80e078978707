/*
 * Hands freed heap memory back to the system with glibc's malloc_trim, keeping no spare padding.
 */
#include <malloc.h>

#include "app/MemoryTrimmer.h"

namespace app {

void TrimProcessMemory() {
  malloc_trim(0);
}

}  // namespace app
