#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "service/link_pacing.hpp"
#include "service/poller_timing.hpp"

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

// The record of the last opening is shared by every run of the user; the
// run's own memory only stands in when the record cannot be kept.
TEST(LinkPacing, BrowserOpensWhenDueAtMostOnceInTenMinutesForAllRuns) {
  using Wall = std::chrono::system_clock;
  const auto t0 = Wall::time_point{} + std::chrono::hours(500'000);
  LinkPacing pacing;
  std::optional<Wall::time_point> record = t0 - 4min;  // an earlier run opened it 4 minutes ago
  struct Step {
    std::chrono::minutes at;
    bool token_stopped_working;  // before this code
    bool opens;
  };
  const Step steps[] = {
      {0min, false, false},  // the run's first code, but the earlier run's opening holds it back
      {5min, false, false},  // held back: 9 minutes after that opening
      {6min, false, true},   // put off, not dropped: 10 minutes after it
      {7min, false, false},  // used
      {8min, true, false},   // a working token refused, 2 minutes after the opening
      {15min, false, false},
      {16min, false, true},  // the refused token's opening, 10 minutes after the last
      {25min, false, false},
      {26min, true, true},
  };
  for (const Step& step : steps) {
    if (step.token_stopped_working) token_stopped_working(pacing);
    const auto now = t0 + step.at;
    const bool opens = browser_may_open(pacing, record, now);
    EXPECT_EQ(opens, step.opens) << step.at.count();
    if (opens) {
      browser_opened(pacing, now);
      record = now;
    }
  }
  // Without a record the run's own last opening holds the rule.
  token_stopped_working(pacing);
  EXPECT_FALSE(browser_may_open(pacing, std::nullopt, t0 + 27min));
  EXPECT_TRUE(browser_may_open(pacing, std::nullopt, t0 + 36min));
  // An opening that did not happen (no browser could be started) stays due;
  // a record from the future (the clock was set back) holds nothing back.
  LinkPacing fresh;
  EXPECT_TRUE(browser_may_open(fresh, t0 + 1h, t0));
  EXPECT_TRUE(browser_may_open(fresh, t0 - 10min, t0));
  EXPECT_FALSE(browser_may_open(fresh, t0 - 9min, t0));
}

// After 429 and 5xx the service's Retry-After is honoured up to a cap, and a
// random part of up to half the pause spreads the clients that failed together.
TEST(PollerTiming, BusyAnswersWaitForRetryAfterWithJitter) {
  struct Case {
    long status;
    std::optional<std::chrono::seconds> retry_after;
    double jitter;
    std::chrono::milliseconds pause;
  };
  const Case cases[] = {
      {200, std::nullopt, 0.9, 2s},         // a normal answer keeps the normal pace
      {404, 60s, 0.9, 2s},                  // only a busy service is waited for
      {500, std::nullopt, 0.0, 2s},
      {500, std::nullopt, 0.5, 2500ms},
      {503, 30s, 0.0, 30s},
      {503, 30s, 1.0, 45s},
      {429, 1s, 0.0, 2s},                   // never sooner than the normal pace
      {429, std::chrono::hours(24), 0.0, 5min},  // capped
      {502, std::chrono::hours(24), 1.0, 7min + 30s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pause_after_answer(2s, c.status, c.retry_after, c.jitter), c.pause)
        << c.status << " " << (c.retry_after ? c.retry_after->count() : -1) << " " << c.jitter;
  }
}

}  // namespace
