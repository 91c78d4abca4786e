#pragma once
// "Run a frame soon": how a background thread (the poller after it wrote the
// shared state, the hotkey service after a key) wakes the GUI loop, which
// would otherwise sleep until its next tick.
#include <mutex>

// A function and the context it is called with; an empty one does nothing.
struct Wake {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
};

// A wake that other threads call while its owner may replace it. The call is
// made under the slot's mutex, so set_wake returns only once no thread is
// inside the wake it replaced, and that one is never entered again: after
// set_wake(slot, {}) whatever the old wake calls into may end.
struct WakeSlot {
  std::mutex mutex;
  Wake wake;
};

inline void set_wake(WakeSlot& slot, Wake wake) {
  std::lock_guard lock(slot.mutex);
  slot.wake = wake;
}

// Safe from any thread; a wake takes microseconds, so callers barely wait on each other.
inline void call_wake(WakeSlot& slot) {
  std::lock_guard lock(slot.mutex);
  if (slot.wake.call != nullptr) slot.wake.call(slot.wake.context);
}
