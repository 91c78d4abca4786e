/*
 * Checks how frame times are reduced to a count, median, 99th percentile and maximum, and how
 * frames are sorted into phases. Recorded frames go into one FrameTimes, whose text summary must
 * report each phase separately.
 */
#include <gtest/gtest.h>

#include "app/frame_times.hpp"

using namespace std::chrono_literals;

namespace {

TEST(FrameTimes, SpreadIsNearestRank) {
  struct Case {
    std::vector<float> values;
    TimeSpread want;
  };
  std::vector<float> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(static_cast<float>(i));  // unsorted on purpose
  // The slow value sorts to rank 1000, while the 99th percentile reads rank 990, so only the
  // maximum shows it.
  std::vector<float> one_slow(1000, 1.0f);
  one_slow[500] = 40.0f;
  const std::vector<Case> cases = {
      {{}, {.count = 0, .p50 = 0, .p99 = 0, .max = 0}},
      {{7.0f}, {.count = 1, .p50 = 7, .p99 = 7, .max = 7}},
      {{3.0f, 1.0f}, {.count = 2, .p50 = 1, .p99 = 3, .max = 3}},
      {hundred, {.count = 100, .p50 = 50, .p99 = 99, .max = 100}},
      // One slow frame in a thousand is under the 99th percentile but is the maximum.
      {one_slow, {.count = 1000, .p50 = 1, .p99 = 1, .max = 40}},
  };
  for (const auto& c : cases) {
    // Nearest rank picks a sample and never interpolates: for {3, 1} the median is rank 1 of the
    // sorted values, so 1, not 2.
    const TimeSpread got = time_spread(c.values);
    EXPECT_EQ(got.count, c.want.count);
    EXPECT_DOUBLE_EQ(got.p50, c.want.p50);
    EXPECT_DOUBLE_EQ(got.p99, c.want.p99);
    EXPECT_DOUBLE_EQ(got.max, c.want.max);
  }
}

TEST(FrameTimes, WarmupAndAtlasFramesAreKeptApartFromTheSteadyRun) {
  EXPECT_EQ(frame_phase(0s, false), FramePhase::warmup);
  EXPECT_EQ(frame_phase(9999ms, false), FramePhase::warmup);
  EXPECT_EQ(frame_phase(10s, false), FramePhase::steady);
  // A rebuild takes precedence over the warm-up period, which ends at exactly 10 s.
  EXPECT_EQ(frame_phase(2s, true), FramePhase::atlas);
  EXPECT_EQ(frame_phase(600s, true), FramePhase::atlas);

  FrameTimes times;
  record_frame(times, FramePhase::warmup, {.build_ms = 30, .paint_ms = 20, .at_s = 0.1f});
  record_frame(times, FramePhase::steady, {.build_ms = 0.5f, .paint_ms = 3, .at_s = 11});
  record_frame(times, FramePhase::steady, {.build_ms = 1.5f, .paint_ms = 4, .at_s = 13});
  // Recorded last but timed between the two steady frames; its 90 ms paint must not reach
  // paint_max.
  record_frame(times, FramePhase::atlas, {.build_ms = 2, .paint_ms = 90, .at_s = 12});
  const std::string summary = frame_time_summary(times);
  // The steady maxima leave out the start-up frame and the rebuild.
  EXPECT_NE(summary.find("steady_frames=2 build_p50=0.500 build_p99=1.500 build_max=1.500 "
                         "paint_p50=3.000 paint_p99=4.000 paint_max=4.000 warmup_frames=1 "
                         "warmup_build_max=30.000 warmup_paint_max=20.000 atlas_frames=1 "
                         "atlas_build_max=2.000 atlas_paint_max=90.000"),
            std::string::npos)
      << summary;
  // Entries read time: build, paint. The 13 s frame precedes the 11 s one, unlike the recording
  // order, and the rebuild at 12 s is not between them.
  EXPECT_NE(summary.find("13.0: 1.50, 4.00; 11.0: 0.50, 3.00;"), std::string::npos) << summary;
}

}  // namespace
