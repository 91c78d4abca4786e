// The poller thread publishes while the frame copies, as in the running
// overlay; the sanitizer run (ThreadSanitizer) watches this test too.
#include <atomic>
#include <chrono>
#include <vector>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "service/shared_state.hpp"

namespace {

// Every copy pairs a feed with the state published together with it (or set
// after it), never a newer feed with an older state, and copies never go back.
TEST(SharedState, SnapshotsPairEachFeedWithItsOwnState) {
  const SharedHandle shared = make_shared_state();
  std::atomic<int> wakes{0};
  set_wake(shared->wake, {[](void* count) {
                            static_cast<std::atomic<int>*>(count)->fetch_add(1, std::memory_order_relaxed);
                          },
                          &wakes});
  constexpr int rounds = 3000;
  std::jthread poller([&] {  // joined even when an assertion returns early
    for (int i = 1; i <= rounds; ++i) {
      Feed feed;
      feed.error = std::to_string(i);
      feed.party.resize(static_cast<std::size_t>(i % 4));  // heap-owning parts are copied too
      feed.me = Dino{.name = "round " + std::to_string(i)};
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
    ASSERT_EQ(state.feed->me->name, "round " + std::to_string(round));
    ASSERT_EQ(state.feed->party.size(), static_cast<std::size_t>(round % 4));
    ASSERT_GE(round, last);
    last = round;
  }
  poller.join();
  set_wake(shared->wake, {});
  EXPECT_GE(wakes.load(), rounds);  // every change asks for a frame
}

// The frame takes the feed as a shared, unchanging snapshot: two snapshots of
// one publication are the same object, and a new publication leaves a frame's
// snapshot as it was.
TEST(SharedState, SnapshotSharesTheFeedInsteadOfCopyingIt) {
  const SharedHandle shared = make_shared_state();
  Feed feed;
  feed.party.resize(50);
  publish_feed(*shared, feed, Connected{});
  const SharedState first = snapshot(*shared);
  const SharedState second = snapshot(*shared);
  ASSERT_TRUE(first.feed);
  EXPECT_EQ(first.feed.get(), second.feed.get());
  EXPECT_EQ(first.feed.use_count(), 3);  // the cell and the two frames
  Feed next;
  next.error = "new";
  publish_feed(*shared, next, Connected{});
  EXPECT_EQ(first.feed->party.size(), 50u);
  EXPECT_FALSE(first.feed->error);
  EXPECT_EQ(snapshot(*shared).feed->error, "new");
}

// What the wake calls into ends once the wake is cleared (the toolkit is
// terminated after it): a caller that had already taken the wake must be out
// of it by then. The wake here is slow, so without that wait the clearing
// thread would end the "toolkit" under a running call.
struct Toolkit {
  std::atomic<bool> entered{false};
  std::atomic<int> calls_after_end{0};
  // Plain on purpose, like the toolkit's own state: callers only read it, the
  // clearing thread ends it, and ThreadSanitizer checks that the two never meet.
  bool alive = true;
};

void slow_wake(void* context) {
  Toolkit& toolkit = *static_cast<Toolkit*>(context);
  toolkit.entered = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!toolkit.alive) ++toolkit.calls_after_end;
}

// The poller's writes and the hotkey thread both call through a WakeSlot.
TEST(SharedState, ClearingTheWakeWaitsForCallsInsideIt) {
  const SharedHandle shared = make_shared_state();
  Toolkit toolkit;
  set_wake(shared->wake, {slow_wake, &toolkit});
  std::atomic<bool> stop{false};
  std::vector<std::jthread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&, i] {
      while (!stop) {
        if (i % 2 == 0) set_connection(*shared, Connecting{});
        else call_wake(shared->wake);
      }
    });
  }
  while (!toolkit.entered) std::this_thread::yield();
  set_wake(shared->wake, {});
  toolkit.alive = false;  // the toolkit ends here
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the callers keep asking
  stop = true;
  callers.clear();
  EXPECT_EQ(toolkit.calls_after_end.load(), 0);
}

}  // namespace
