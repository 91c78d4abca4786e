#pragma once
// Helpers for running the real poller against a local HTTP server.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "service/poller.hpp"
#include "service/shared_state.hpp"
#include "support/fake_browser.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

// Runs `work` on a thread of its own. The thread's HTTP handle, and with it
// its kept-alive connection, ends with the thread, so the local server does
// not wait out its keep-alive time when it stops.
template <class F>
void on_own_thread(F work) {
  std::thread(std::move(work)).join();
}

// Pauses short enough for tests; the requests keep a roomy time-out.
inline PollerTiming fast_timing() {
  return PollerTiming{.poll_pause = std::chrono::milliseconds(15),
                      .link_retry_pause = std::chrono::milliseconds(25),
                      .request_timeout = std::chrono::milliseconds(3000)};
}

// A data directory in a fresh temporary directory.
struct TempAppData {
  TempDir dir;
  ScopedEnv env{"APPDATA", dir.path.string()};
  std::filesystem::path auth_file() const {
    return dir.path / "The Tarnwick" / "Overlay" / "overlay-auth.json";
  }
};

// Neither APPDATA nor an XDG data home: the program has no data directory.
struct NoDataDirectory {
  ScopedEnv appdata{"APPDATA", std::nullopt};
  ScopedEnv xdg_data_home{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv home{"HOME", std::nullopt};
};

// What the poller writes, in order, as `take` sees each write: the wake
// runs on the poller thread right after each one, and the poller is the
// only writer.
template <class T>
struct WakeRecorder {
  using Take = T (*)(const SharedState&);
  mutable std::mutex mutex;
  std::vector<T> states;
  SharedCell& cell;
  Take take;

  WakeRecorder(SharedCell& c, Take t) : cell(c), take(t) { set_wake(cell.wake, {&record, this}); }
  ~WakeRecorder() { set_wake(cell.wake, {}); }
  WakeRecorder(const WakeRecorder&) = delete;
  WakeRecorder& operator=(const WakeRecorder&) = delete;
  static void record(void* context) {
    auto& self = *static_cast<WakeRecorder*>(context);
    std::lock_guard lock(self.mutex);
    self.states.push_back(self.take(snapshot(self.cell)));
  }
  std::vector<T> all() const {
    std::lock_guard lock(mutex);
    return states;
  }
};

// Every connection state the poller sets.
struct StateRecorder : WakeRecorder<ConnectionState> {
  explicit StateRecorder(SharedCell& c)
      : WakeRecorder(c, [](const SharedState& s) { return s.connection; }) {}
};

struct PollerRun {
  SharedHandle cell = make_shared_state();
  std::optional<StateRecorder> recorder;
  std::jthread thread;
  PollerRun(PollerSetup setup, PollerTiming timing = fast_timing()) {
    recorder.emplace(*cell);
    thread = std::jthread([cell = cell, setup = std::move(setup), timing = std::move(timing)](
                              std::stop_token stop) { run_poller(*cell, setup, timing, stop); });
  }
  ~PollerRun() {
    thread.request_stop();
    if (thread.joinable()) thread.join();
  }
  SharedState state() const { return snapshot(*cell); }
  // Whether the recorder has seen a state of this kind: the recorder runs
  // just after each write, so waiting on it avoids reading its list early.
  template <class T>
  bool recorded() const {
    const auto states = recorder->all();
    return std::any_of(states.begin(), states.end(),
                       [](const ConnectionState& s) { return std::holds_alternative<T>(s); });
  }
};

// The published feed as a value, to compare with what a test expects.
inline std::optional<Feed> feed_of(const SharedState& s) {
  return s.feed ? std::optional<Feed>(*s.feed) : std::nullopt;
}

template <class T>
bool state_is(const SharedState& s) {
  return std::holds_alternative<T>(s.connection);
}
