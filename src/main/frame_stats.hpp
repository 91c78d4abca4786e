#pragma once
// Frames the GUI loop ran and rendered, printed on standard error at the end
// of the loop when OVERLAY_FRAME_STATS is set (the frame benchmarks read it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct FrameStats {
  std::uint64_t run = 0;
  std::uint64_t rendered = 0;
  FrameStats() = default;
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;
  ~FrameStats() {
    if (std::getenv("OVERLAY_FRAME_STATS") != nullptr) {
      std::fprintf(stderr, "frames run %llu, rendered %llu\n", static_cast<unsigned long long>(run),
                   static_cast<unsigned long long>(rendered));
    }
  }
};
