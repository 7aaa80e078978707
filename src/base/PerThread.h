#pragma once
// One object of type T per thread, made on first use in that thread and destroyed when the thread
// ends. The objects live on the heap behind a ThreadSlot: on Linux a thread_local table of the
// slots' objects; on Windows a fiber-local storage slot, whose callback destroys the object at
// thread exit (a thread_local with a destructor is destroyed there after the runtime has already
// released its storage).

#include <cstddef>

namespace base {

// One pointer per thread, null until the thread sets it. When a thread ends, `destroy` is called
// with its pointer if that is not null.
class ThreadSlot {
 public:
  explicit ThreadSlot(void (*destroy)(void*));
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;
  void Set(void* object) const;

 private:
  std::size_t id_;
  void (*destroy_)(void*);
};

template <class T, class Tag = T>
T& PerThread() {
  static const ThreadSlot slot([](void* object) { delete static_cast<T*>(object); });
  T* object = static_cast<T*>(slot.Get());
  if (object == nullptr) {
    object = new T();
    slot.Set(object);
  }
  return *object;
}

}  // namespace base
