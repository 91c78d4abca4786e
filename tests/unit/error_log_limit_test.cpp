// How many lines X protocol errors write: a burst of three, then one more each
// time the oldest of the last three is a second old; the first line after a
// gap says how many errors it left out.
#include <gtest/gtest.h>

#include "platform_linux/protocol_errors.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// At which offsets from the start errors arrive, and what admit answers for each.
struct LimitCase {
  const char* what;
  std::vector<std::chrono::milliseconds> at;
  std::vector<std::optional<std::size_t>> answers;
};

TEST(ErrorLogLimit, ABurstOfThreeThenOneAsTheOldestAges) {
  const std::vector<LimitCase> cases = {
      {"a storm in one instant writes three lines",
       {0ms, 0ms, 0ms, 0ms, 0ms, 0ms},
       {0, 0, 0, std::nullopt, std::nullopt, std::nullopt}},
      {"the line after a gap counts what was left out",
       {0ms, 10ms, 20ms, 30ms, 40ms, 999ms, 1000ms, 1005ms},
       {0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 3, std::nullopt}},
      {"each line frees its slot a second later, not all at once",
       {0ms, 400ms, 800ms, 1000ms, 1100ms, 1400ms, 1799ms, 1800ms},
       {0, 0, 0, 0, std::nullopt, 1, std::nullopt, 1}},
      {"errors a second apart are all written",
       {0ms, 1000ms, 2000ms, 3000ms, 4000ms},
       {0, 0, 0, 0, 0}},
  };
  const Clock::time_point start = Clock::now();
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorLogLimit limit;
    ASSERT_EQ(c.at.size(), c.answers.size());
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(limit.admit(start + c.at[i]), c.answers[i]) << "error " << i;
    }
  }
}

// However the errors come, no second holds more than three lines.
TEST(ErrorLogLimit, NoSecondHoldsMoreThanThreeLines) {
  ErrorLogLimit limit;
  const Clock::time_point start = Clock::now();
  std::vector<Clock::time_point> lines;
  std::size_t written_or_counted = 0;
  for (int i = 0; i < 5000; ++i) {
    const Clock::time_point now = start + std::chrono::microseconds(i * 997);  // about 1000 a second
    if (const auto left_out = limit.admit(now)) {
      lines.push_back(now);
      written_or_counted += 1 + *left_out;
    }
  }
  for (std::size_t i = 3; i < lines.size(); ++i) {
    EXPECT_GE(lines[i] - lines[i - 3], 1000ms) << "line " << i;
  }
  EXPECT_GE(lines.size(), 12u);  // five seconds of errors: three lines a second
  // Every error is either written or counted on a later line, bar the last few.
  EXPECT_EQ(written_or_counted + limit.left_out, 5000u);
}

}  // namespace
