#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "service/link_pacing.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = LinkPacing::Clock;

TEST(LinkPacing, DoublesWithJitterWhileAttemptsGiveNoChanceThenComesBack) {
  LinkPacing pacing;
  EXPECT_EQ(link_interval(pacing, 0.0), 5s);
  EXPECT_EQ(link_interval(pacing, 0.99), 5s);
  // Setbacks in a row: the top of the range doubles up to 5 minutes, the
  // bottom (jitter 0) is half of it but never under 5 s.
  const std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> ranges = {
      {5s, 10s}, {10s, 20s}, {20s, 40s}, {40s, 80s}, {80s, 160s}, {150s, 300s}, {150s, 300s}};
  for (const auto& [low, high] : ranges) {
    end_link_attempt(pacing, LinkEnd::NoChance, {});
    EXPECT_EQ(link_interval(pacing, 0.0), low) << pacing.setbacks;
    EXPECT_EQ(link_interval(pacing, 1.0), high) << pacing.setbacks;
    const auto middle = link_interval(pacing, 0.5);
    EXPECT_GT(middle, low);
    EXPECT_LT(middle, high);
  }
  for (int i = 0; i < 100; ++i) end_link_attempt(pacing, LinkEnd::NoChance, {});
  EXPECT_EQ(link_interval(pacing, 1.0), 5min);
  // A failed start keeps the pace where it is; an attempt that ran its course resets it.
  end_link_attempt(pacing, LinkEnd::StartFailed, {});
  EXPECT_EQ(link_interval(pacing, 1.0), 5min);
  end_link_attempt(pacing, LinkEnd::RanItsCourse, {});
  EXPECT_EQ(link_interval(pacing, 1.0), 5s);
}

TEST(LinkPacing, WaitsFromTheLastStart) {
  LinkPacing pacing;
  const auto t0 = Clock::time_point{} + 1h;
  EXPECT_EQ(wait_before_link_attempt(pacing, t0, 0.5), 0ms);  // the first attempt at once
  start_link_attempt(pacing, t0);
  EXPECT_EQ(wait_before_link_attempt(pacing, t0, 0.5), 5s);
  EXPECT_EQ(wait_before_link_attempt(pacing, t0 + 3s, 0.5), 2s);
  EXPECT_EQ(wait_before_link_attempt(pacing, t0 + 6s, 0.5), 0ms);
  end_link_attempt(pacing, LinkEnd::NoChance, {});
  end_link_attempt(pacing, LinkEnd::NoChance, {});
  EXPECT_EQ(wait_before_link_attempt(pacing, t0 + 1s, 1.0), 19s);
  // A failed start: the pause runs from its end.
  end_link_attempt(pacing, LinkEnd::RanItsCourse, {});
  start_link_attempt(pacing, t0 + 30s);
  end_link_attempt(pacing, LinkEnd::StartFailed, t0 + 34s);
  EXPECT_EQ(wait_before_link_attempt(pacing, t0 + 34s, 0.5), 5s);
}

TEST(LinkPacing, BrowserOpensForTheFirstAttemptAndAfterAWorkingTokenAtMostOnceInTenMinutes) {
  LinkPacing pacing;
  const auto t0 = Clock::time_point{} + 1h;
  struct Step {
    std::chrono::minutes at;
    bool token_stopped_working;  // before this attempt
    bool opens;
  };
  const Step steps[] = {
      {0min, false, true},   // the run's first attempt
      {1min, false, false},  // later attempts: the link screen shows the new code
      {2min, true, false},   // a working token refused, but the browser opened 2 minutes ago
      {3min, false, false},  // the held-back opening is not made up for later
      {11min, true, true},   // refused again, 10 minutes on
      {12min, true, false},
      {25min, false, false},
      {26min, true, true},
  };
  for (const Step& step : steps) {
    if (step.token_stopped_working) token_stopped_working(pacing);
    EXPECT_EQ(start_link_attempt(pacing, t0 + step.at), step.opens) << step.at.count();
  }
}

}  // namespace
