#include <atomic>
#include <vector>

#include "base/PerThread.h"

namespace base {
namespace {

std::atomic<std::size_t> nextSlot{0};

// This thread's objects by slot, destroyed with the thread in the reverse order of their making.
class Objects {
 public:
  Objects() = default;
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;
  ~Objects() {
    // A destructor may make another thread object; it is destroyed in turn.
    while (!made_.empty()) {
      const Made last = made_.back();
      made_.pop_back();
      void* object = objects_[last.slot];
      objects_[last.slot] = nullptr;
      if (object != nullptr) last.destroy(object);
    }
  }

  void* Get(std::size_t slot) const { return slot < objects_.size() ? objects_[slot] : nullptr; }

  void Set(std::size_t slot, void* object, void (*destroy)(void*)) {
    if (slot >= objects_.size()) objects_.resize(slot + 1, nullptr);
    objects_[slot] = object;
    made_.push_back({slot, destroy});
  }

 private:
  struct Made {
    std::size_t slot;
    void (*destroy)(void*);
  };
  std::vector<void*> objects_;
  std::vector<Made> made_;
};

thread_local Objects objects;

}  // namespace

ThreadSlot::ThreadSlot(void (*destroy)(void*)) : id_(nextSlot++), destroy_(destroy) {}

void* ThreadSlot::Get() const {
  return objects.Get(id_);
}

void ThreadSlot::Set(void* object) const {
  objects.Set(id_, object, destroy_);
}

}  // namespace base
