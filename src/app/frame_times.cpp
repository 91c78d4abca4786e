/*
 * Sorts frame times into three sets while the loop runs and turns them into text at its end. A
 * frame's phase from frame_phase picks the vector that record_frame appends to; frame_time_summary
 * later reduces each vector to percentiles. Samples are kept whole, so memory grows with each
 * frame recorded.
 */
#include "app/frame_times.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

// The vector is taken by value because ranking sorts it; the caller's order stays as it was.
TimeSpread time_spread(std::vector<float> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto rank = [&](double p) {
    // The smallest value with at least p of the set at or below it.
    const auto n = static_cast<double>(values.size());
    // For ten values, p50 gives ceil(5) - 1 = index 4, the fifth smallest, and p99 gives ceil(9.9)
    // - 1 = index 9, the largest. The floor of 1 keeps the subtraction from wrapping below zero.
    const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n))) - 1;
    return static_cast<double>(values[std::min(index, values.size() - 1)]);
  };
  return {.count = values.size(), .p50 = rank(0.50), .p99 = rank(0.99), .max = values.back()};
}

FramePhase frame_phase(std::chrono::nanoseconds since_first_frame, bool atlas_rebuilt) {
  // Tested first, so a rebuild 3 s into the run counts as atlas, not warmup. A frame starting at
  // exactly 10 s is steady.
  if (atlas_rebuilt) return FramePhase::atlas;
  return since_first_frame < FrameTimes::warmup ? FramePhase::warmup : FramePhase::steady;
}

void record_frame(FrameTimes& times, FramePhase phase, const FrameTimeSample& sample) {
  switch (phase) {
    case FramePhase::warmup: times.warmup_frames.push_back(sample); break;
    case FramePhase::steady: times.steady_frames.push_back(sample); break;
    case FramePhase::atlas: times.atlas_frames.push_back(sample); break;
  }
}

namespace {

struct HalfSpreads {
  TimeSpread build;
  TimeSpread paint;
};

// Each half is ranked on its own, so the p99 build and the p99 paint may come from different
// frames.
HalfSpreads spreads(const std::vector<FrameTimeSample>& frames) {
  std::vector<float> build;
  std::vector<float> paint;
  build.reserve(frames.size());
  paint.reserve(frames.size());
  for (const auto& f : frames) {
    build.push_back(f.build_ms);
    paint.push_back(f.paint_ms);
  }
  return {time_spread(std::move(build)), time_spread(std::move(paint))};
}

std::string spread_text(const TimeSpread& s) {
  return fmt::format("p50 {:.3f} p99 {:.3f} max {:.3f}", s.p50, s.p99, s.max);
}

}  // namespace

std::string frame_time_summary(const FrameTimes& times) {
  const HalfSpreads steady = spreads(times.steady_frames);
  const HalfSpreads warmup = spreads(times.warmup_frames);
  const HalfSpreads atlas = spreads(times.atlas_frames);
  std::string out;
  const auto set_line = [&](std::string_view name, const HalfSpreads& s) {
    out += fmt::format("frame ms, {} ({} frames): build {}; paint {}\n", name, s.build.count,
                       spread_text(s.build), spread_text(s.paint));
  };
  set_line("steady", steady);
  // The label is fixed text and has to change together with FrameTimes::warmup.
  set_line("first 10 s", warmup);
  set_line("atlas rebuilds", atlas);
  // The slowest builds with their time: periodic work shows as a pattern.
  std::vector<FrameTimeSample> slowest = times.steady_frames;
  const std::size_t shown = std::min<std::size_t>(8, slowest.size());
  // Only the first shown entries end up ordered, slowest build first. The limit above keeps the
  // middle iterator inside the vector when fewer than eight steady frames exist.
  std::partial_sort(slowest.begin(), slowest.begin() + static_cast<std::ptrdiff_t>(shown),
                    slowest.end(), [](const auto& a, const auto& b) { return a.build_ms > b.build_ms; });
  out += "slowest steady builds (at s: build ms, paint ms):";
  for (std::size_t i = 0; i < shown; ++i) {
    out += fmt::format(" {:.1f}: {:.2f}, {:.2f};", slowest[i].at_s, slowest[i].build_ms, slowest[i].paint_ms);
  }
  out += "\n";
  // Empty sets print as zeros, so every key is present even after a run without atlas rebuilds.
  out += fmt::format(
      "frame times steady_frames={} build_p50={:.3f} build_p99={:.3f} build_max={:.3f} "
      "paint_p50={:.3f} paint_p99={:.3f} paint_max={:.3f} warmup_frames={} warmup_build_max={:.3f} "
      "warmup_paint_max={:.3f} atlas_frames={} atlas_build_max={:.3f} atlas_paint_max={:.3f}\n",
      steady.build.count, steady.build.p50, steady.build.p99, steady.build.max, steady.paint.p50,
      steady.paint.p99, steady.paint.max, warmup.build.count, warmup.build.max, warmup.paint.max,
      atlas.build.count, atlas.build.max, atlas.paint.max);
  return out;
}
