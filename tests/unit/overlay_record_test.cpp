// What the frame wants of the overlay window held against what was sent: the
// one place that decides what goes to the X server, and in which order.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/overlay_record.hpp"

using namespace std::chrono_literals;

namespace {

const Clock::time_point t0 = Clock::time_point(100s);

TEST(OverlayRecord, PassThroughGoesOutOnlyWhenItChanges) {
  struct Case {
    bool wanted;
    std::optional<bool> sent;
    std::optional<bool> sends;
  };
  for (const Case& c : {Case{true, std::nullopt, true},  // the first frame sends it again
                        Case{true, true, std::nullopt}, Case{false, true, false},
                        Case{false, false, std::nullopt}, Case{false, std::nullopt, false}}) {
    const OverlaySent sent{.passthrough = c.sent};
    EXPECT_EQ(overlay_sends({.passthrough = c.wanted}, sent, t0).passthrough, c.sends)
        << c.wanted << " after " << c.sent.value_or(2);
  }
}

// The sends as the X11 shell's push makes them, with a recorder in place of
// its requests, in the order they go out.
struct Requests {
  std::vector<std::string> log;
  bool styles_go_through = true;
  std::optional<PixelRect> send(OverlaySent& sent, const OverlayWanted& wanted, Clock::time_point now) {
    const OverlaySends sends = overlay_sends(wanted, sent, now);
    if (sends.passthrough) log.push_back(fmt::format("pass-through {}", *sends.passthrough));
    if (sends.style.call) {
      const OverlayPlace& place = *wanted.place;
      log.push_back(fmt::format("style {} {},{} {}x{} over {:#x}", sends.style.changed ? "changed" : "again",
                                place.rect.x, place.rect.y, place.rect.width, place.rect.height,
                                place.game_window));
    }
    return record_sends(sent, wanted, sends, sends.style.call && styles_go_through, now);
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

TEST(OverlayRecord, SendsTheDifferenceInOrderAndRecordsWhatWentThrough) {
  OverlaySent sent;
  Requests x;
  const OverlayPlace game{{40, 30, 800, 600}, 0x600001};
  const OverlayWanted click_through{.passthrough = true, .place = game};

  // The first frame: the pass-through, then the window placed over the game and restacked.
  EXPECT_EQ(x.send(sent, click_through, t0), game.rect);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"pass-through true", "style changed 40,30 800x600 over 0x600001"}));
  EXPECT_TRUE(sent.mapped);
  EXPECT_TRUE(sent.shape.catcher_restack);  // the click catcher goes under it again
  EXPECT_EQ(sent.styled_at, t0);

  // Nothing new: nothing sent, until the styling is asserted again after 2 s.
  sent.shape.catcher_restack = false;
  x.send(sent, click_through, t0 + 1s);
  EXPECT_TRUE(x.take().empty());
  x.send(sent, click_through, t0 + 2s);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"style again 40,30 800x600 over 0x600001"}));
  EXPECT_TRUE(sent.shape.catcher_restack);

  // Interact mode while the game moved: the pass-through first, then the new place.
  const OverlayPlace moved{{60, 30, 800, 600}, 0x600001};
  EXPECT_EQ(x.send(sent, {.passthrough = false, .place = moved}, t0 + 2100ms), moved.rect);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"pass-through false", "style changed 60,30 800x600 over 0x600001"}));

  // The windows hide: only the pass-through goes out, and the window stays where it is.
  EXPECT_EQ(x.send(sent, {.passthrough = true}, t0 + 2200ms), moved.rect);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"pass-through true"}));
}

// A styling that did not go through leaves the record as it was: the window
// is not counted as placed or mapped, and the next frame sends it again as a
// change.
TEST(OverlayRecord, AStylingThatFailsIsSentAgainAsAChange) {
  OverlaySent sent{.passthrough = true};
  Requests x;
  x.styles_go_through = false;
  const OverlayWanted wanted{.passthrough = true, .place = OverlayPlace{}};
  EXPECT_EQ(x.send(sent, wanted, t0), std::nullopt);
  EXPECT_EQ(x.send(sent, wanted, t0 + 16ms), std::nullopt);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"style changed 0,0 1x1 over 0x0", "style changed 0,0 1x1 over 0x0"}));
  EXPECT_FALSE(sent.mapped);
  EXPECT_FALSE(sent.shape.catcher_restack);
  x.styles_go_through = true;
  EXPECT_EQ(x.send(sent, wanted, t0 + 32ms), (PixelRect{0, 0, 1, 1}));
  EXPECT_TRUE(sent.mapped);
}

}  // namespace
