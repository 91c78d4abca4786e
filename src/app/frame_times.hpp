#pragma once
// The wall time of each frame on the GUI thread, in two halves: building it
// (input, the game lookup, the frame's decision and the overlay window's
// push, the App's windows, up to ImGui's draw data) and painting it (the
// picture's hash, the window's shape, GL submission and the buffer swap).
// Kept only when OVERLAY_FRAME_STATS is set (the frame-time benchmark reads
// the summary); the first ten seconds (fonts, textures, the first map of the
// window) and the frames that rebuilt the font atlas are summarised apart
// from the steady run.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/clock.hpp"

struct FrameTimeSample {
  float build_ms = 0.0f;
  float paint_ms = 0.0f;
  float at_s = 0.0f;  // seconds since the first frame
};

// Nearest-rank percentiles of a set of times; all zero for an empty set.
struct TimeSpread {
  std::size_t count = 0;
  double p50 = 0.0;
  double p99 = 0.0;
  double max = 0.0;
};
TimeSpread time_spread(std::vector<float> values);

struct FrameTimes {
  static constexpr auto warmup = std::chrono::seconds(10);
  std::vector<FrameTimeSample> warmup_frames;
  std::vector<FrameTimeSample> steady_frames;
  std::vector<FrameTimeSample> atlas_frames;  // the rebuild counted in their paint half
};

enum class FramePhase { warmup, steady, atlas };

// Which set a frame belongs to: an atlas rebuild wherever it falls, else by
// its start.
FramePhase frame_phase(std::chrono::nanoseconds since_first_frame, bool atlas_rebuilt);

void record_frame(FrameTimes& times, FramePhase phase, const FrameTimeSample& sample);

// The summary printed at the end of the run: a line a set for people, the
// slowest steady builds with their time (periodic work shows as a pattern),
// and one "frame times key=value ..." line for scripts.
std::string frame_time_summary(const FrameTimes& times);
