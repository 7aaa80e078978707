#pragma once
// One object of type T per thread, made on first use in that thread and destroyed when the thread
// ends. On Linux this is a function-local thread_local. On Windows the object lives on the heap
// behind a fiber-local storage slot, whose callback destroys it at thread exit: a thread_local
// with a destructor is destroyed there after the runtime has already released its storage.

#ifdef _WIN32
#include <windows.h>
#endif

namespace base {

template <class T, class Tag = T>
T& PerThread() {
#ifdef _WIN32
  static const DWORD slot = FlsAlloc([](void* object) { delete static_cast<T*>(object); });
  T* object = static_cast<T*>(FlsGetValue(slot));
  if (object == nullptr) {
    object = new T();
    FlsSetValue(slot, object);
  }
  return *object;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace base
