#pragma once
// Frames the GUI loop ran and rendered, and where the CPU time went, printed
// on standard error at the end of the loop when OVERLAY_FRAME_STATS is set
// (the frame benchmarks read it). Without it nothing is timed: reading a
// thread's CPU clock is a system call.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/frame_times.hpp"

struct FrameStats {
  bool enabled = std::getenv("OVERLAY_FRAME_STATS") != nullptr;
  std::uint64_t run = 0;
  std::uint64_t rendered = 0;
  // CPU milliseconds of the GUI thread in each part of the loop.
  double lookup_ms = 0.0;  // game_target, a part of the frame
  double frame_ms = 0.0;   // input, the lookup, the decision and its push, the ImGui frame and its draw data
  double render_ms = 0.0;  // picture hash, the window's shape, painting and swap
  double wait_ms = 0.0;    // sleeping and taking the window system's events
  // The wall time of each frame, from the first one on.
  FrameTimes times;
  std::optional<Clock::time_point> first_frame;
  Clock::time_point started;  // this frame's
  Clock::time_point built;

  // The parts of the loop the thread passes through in turn; each part's CPU
  // time goes to its total when the next begins.
  enum class Part { none, frame, render, wait };
  Part part = Part::none;
  double part_started = 0.0;

  FrameStats() = default;
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;
  ~FrameStats() {
    if (!enabled) return;
    std::fprintf(stderr, "frames run %llu, rendered %llu\n", static_cast<unsigned long long>(run),
                 static_cast<unsigned long long>(rendered));
    // The process's other threads: the software renderer's, the poller, the hotkeys.
    const double others = cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    std::fprintf(stderr,
                 "cpu ms lookup %.1f, frame %.1f, render %.1f, wait %.1f, other threads %.1f\n",
                 lookup_ms, frame_ms, render_ms, wait_ms, others);
    std::fputs(frame_time_summary(times).c_str(), stderr);
  }

  static double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  void enter(Part next) {
    if (!enabled) return;
    const double now = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    switch (part) {
      case Part::none: break;
      case Part::frame: frame_ms += now - part_started; break;
      case Part::render: render_ms += now - part_started; break;
      case Part::wait: wait_ms += now - part_started; break;
    }
    part = next;
    part_started = now;
  }
  // Adds the GUI thread's CPU time from here to the end of the scope to a total.
  struct Span {
    const FrameStats& stats;
    double& total;
    double start = stats.enabled ? cpu_ms(CLOCK_THREAD_CPUTIME_ID) : 0.0;
    ~Span() {
      if (stats.enabled) total += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - start;
    }
  };
};
