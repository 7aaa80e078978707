#include <windows.h>

#include "base/PerThread.h"

namespace base {

// The system calls `destroy` with the fiber's value when the thread ends.
ThreadSlot::ThreadSlot(void (*destroy)(void*)) : id_(FlsAlloc(destroy)), destroy_(destroy) {}

void* ThreadSlot::Get() const {
  return FlsGetValue(static_cast<DWORD>(id_));
}

void ThreadSlot::Set(void* object) const {
  FlsSetValue(static_cast<DWORD>(id_), object);
}

}  // namespace base
