// The poller thread publishes while the frame copies, as in the running
// overlay; the sanitizer run (ThreadSanitizer) watches this test too.
#include <atomic>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "service/shared_state.hpp"

namespace {

std::atomic<int> wakes{0};

// Every copy pairs a feed with the state published together with it (or set
// after it), never a newer feed with an older state, and copies never go back.
TEST(SharedState, SnapshotsPairEachFeedWithItsOwnState) {
  const SharedHandle shared = make_shared_state();
  set_wake_hook([] { wakes.fetch_add(1, std::memory_order_relaxed); });
  constexpr int rounds = 3000;
  std::jthread poller([&] {  // joined even when an assertion returns early
    for (int i = 1; i <= rounds; ++i) {
      Feed feed;
      feed.error = std::to_string(i);
      feed.party.resize(static_cast<std::size_t>(i % 4));  // heap-owning parts are copied too
      feed.server = {{"round", i}};
      publish_feed(*shared, std::move(feed), Error{std::to_string(i)});
      if (i % 2 == 0) set_connection(*shared, Error{std::to_string(i) + "+"});
    }
  });
  int last = 0;
  while (last < rounds) {
    const SharedState state = snapshot(*shared);
    if (!state.feed) {
      ASSERT_TRUE(std::holds_alternative<Connecting>(state.connection));
      continue;
    }
    const int round = std::stoi(*state.feed->error);
    const auto* error = std::get_if<Error>(&state.connection);
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->message == *state.feed->error || error->message == *state.feed->error + "+")
        << error->message << " with feed " << round;
    ASSERT_EQ(state.feed->server["round"], round);
    ASSERT_EQ(state.feed->party.size(), static_cast<std::size_t>(round % 4));
    ASSERT_GE(round, last);
    last = round;
  }
  poller.join();
  set_wake_hook(nullptr);
  EXPECT_GE(wakes.load(), rounds);  // every change asks for a frame
}

}  // namespace
