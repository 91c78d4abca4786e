// What the frame wants of the overlay window held against what was sent: the
// one place that decides what goes to the X server, and in which order.
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "overlay_x11/overlay_record.hpp"

using namespace std::chrono_literals;

namespace {

namespace rq = overlay_request;

const Clock::time_point t0 = Clock::time_point(100s);

std::string rect_text(const PixelRect& r) { return fmt::format("{},{} {}x{}", r.x, r.y, r.width, r.height); }

// One request as the tables write it.
std::string text(const OverlayRequest& request) {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rq::ExternalOverlay>) return fmt::format("flag {}", r.value);
        if constexpr (std::is_same_v<R, rq::Opacity>) {
          return r.value == 0xffffffff ? std::string("opacity full") : fmt::format("opacity {}", r.value);
        }
        if constexpr (std::is_same_v<R, rq::Flush>) return "flush";
        if constexpr (std::is_same_v<R, rq::Unmap>) return "unmap";
        if constexpr (std::is_same_v<R, rq::PlaceCatcher>) return "catcher " + rect_text(r.rect);
        if constexpr (std::is_same_v<R, rq::RemoveCatcher>) return "catcher off";
        if constexpr (std::is_same_v<R, rq::Passthrough>) return fmt::format("pass-through {}", r.on);
        if constexpr (std::is_same_v<R, rq::Style>) {
          return fmt::format("style {} {} over {:#x}", r.changed ? "changed" : "again", rect_text(r.place.rect),
                             r.place.game_window);
        }
        if constexpr (std::is_same_v<R, rq::Shape>) {
          if (!r.shape) return "shape whole";
          std::string shape = "shape";
          for (const PixelRect& rect : *r.shape) shape += " " + rect_text(rect);
          return shape;
        }
        if constexpr (std::is_same_v<R, rq::FinishFirstMap>) {
          return fmt::format("first-map fix-up, pass-through {}", r.passthrough);
        }
      },
      request);
}

std::vector<std::string> texts(const std::vector<OverlayRequest>& requests) {
  std::vector<std::string> out;
  for (const OverlayRequest& request : requests) out.push_back(text(request));
  return out;
}

const OverlayPlace game{{40, 30, 800, 600}, 0x600001};
const std::vector<PixelRect> panels{{9, 9, 82, 82}, {200, 0, 10, 10}};
const std::vector<PixelRect> one_panel{{9, 9, 82, 82}};

// Placed over the game at t0 and mapped, clicks going through.
OverlaySent placed_over_game() {
  return {.passthrough = true, .placed = game.rect, .styled_at = t0, .mapped = true, .first_map_done = true};
}

OverlaySent with_catcher(OverlaySent sent, bool restack = false) {
  sent.passthrough = false;
  sent.shape.catcher_shown = true;
  sent.shape.catcher_at = sent.placed;
  sent.shape.catcher_restack = restack;
  return sent;
}

OverlaySent with_shape(OverlaySent sent, BoundingShape shape) {
  if (shape) sent.shape.drawn = *shape;
  sent.shape.sent = std::move(shape);
  return sent;
}

const OverlayScreen no_compositor{.composited = false};
const OverlayScreen compositor{.composited = true};
const OverlayScreen gamescope{.composited = false, .gamescope = GamescopeScreen{.root = {0, 0, 1280, 800}}};
const OverlayScreen gamescope_steam{.composited = false,
                                    .gamescope = GamescopeScreen{.root = {0, 0, 1280, 800}, .steam_shown = true}};
const OverlayScreen gamescope_new_mode{.composited = false, .gamescope = GamescopeScreen{.root = {0, 0, 1920, 1080}}};

// Under gamescope, shown over the whole output at t0.
OverlaySent shown_on_gamescope() {
  OverlaySent sent{.passthrough = true, .placed = PixelRect{0, 0, 1280, 800}, .styled_at = t0, .mapped = true,
                   .first_map_done = true};
  sent.gamescope = {.external_overlay = 1, .opacity = 0xffffffff};
  return sent;
}

// Hidden from gamescope: opacity 0, unmapped, unplaced.
OverlaySent hidden_on_gamescope() {
  OverlaySent sent{.passthrough = true, .first_map_done = true};
  sent.gamescope = {.external_overlay = 1, .opacity = 0};
  return sent;
}

// Every request of one push, from what was sent and seen, in order.
TEST(OverlayRecord, TheRequestsOfAPushInOrder) {
  struct Row {
    const char* what;
    OverlaySent sent;
    OverlayScreen screen;
    OverlayWanted wanted;
    Clock::time_point now;
    std::vector<std::string> requests;
  };
  const Row before_drawing[] = {
      {"the first frame: the pass-through, then placed over the game", {}, compositor,
       {.passthrough = true, .place = game}, t0,
       {"pass-through true", "style changed 40,30 800x600 over 0x600001"}},
      {"nothing new within 2 s: nothing", placed_over_game(), no_compositor, {.passthrough = true, .place = game},
       t0 + 1999ms, {}},
      {"the styling asserted again every 2 s", placed_over_game(), no_compositor,
       {.passthrough = true, .place = game}, t0 + 2s, {"style again 40,30 800x600 over 0x600001"}},
      {"the game moved", placed_over_game(), no_compositor,
       {.passthrough = true, .place = OverlayPlace{{60, 30, 800, 600}, 0x600001}}, t0 + 100ms,
       {"style changed 60,30 800x600 over 0x600001"}},
      {"interact mode without a compositor: the catcher before the overlay takes the mouse", placed_over_game(),
       no_compositor, {.passthrough = false, .place = game}, t0 + 1s,
       {"catcher 40,30 800x600", "pass-through false"}},
      {"interact mode under a compositor: no catcher", placed_over_game(), compositor,
       {.passthrough = false, .place = game}, t0 + 1s, {"pass-through false"}},
      {"click-through again: the catcher goes before the clicks go through", with_catcher(placed_over_game()),
       no_compositor, {.passthrough = true, .place = game}, t0 + 1s, {"catcher off", "pass-through true"}},
      {"the windows hide: the window stays where it is", placed_over_game(), no_compositor,
       {.passthrough = true}, t0 + 1s, {}},
      {"gamescope, shown: flag and opacity before the map, over the whole output, never taking input", {},
       gamescope, {.passthrough = false, .place = game}, t0,
       {"flag 1", "opacity full", "pass-through true", "style changed 0,0 1280x800 over 0x0"}},
      {"gamescope, shown and placed: nothing", shown_on_gamescope(), gamescope,
       {.passthrough = true, .place = game}, t0 + 1s, {}},
      {"gamescope, the windows hide: opacity 0 while mapped, then unmapped", shown_on_gamescope(), gamescope,
       {.passthrough = true}, t0 + 1s, {"opacity 0", "flush", "unmap", "flush"}},
      {"gamescope, Steam's interface on screen hides it too", shown_on_gamescope(), gamescope_steam,
       {.passthrough = true, .place = game}, t0 + 1s, {"opacity 0", "flush", "unmap", "flush"}},
      {"gamescope, hidden stays hidden", hidden_on_gamescope(), gamescope_steam,
       {.passthrough = true, .place = game}, t0 + 1s, {}},
      {"gamescope, shown again: flag and opacity before the map, at the root's new size", hidden_on_gamescope(),
       gamescope_new_mode, {.passthrough = true, .place = game}, t0 + 1s,
       {"flag 1", "opacity full", "style changed 0,0 1920x1080 over 0x0"}},
  };
  // After the windows are drawn, with the region drawn when the picture changed.
  const auto after = [](const char* what, OverlaySent sent, OverlayScreen screen,
                        std::optional<std::vector<PixelRect>> region, std::vector<std::string> requests) {
    return Row{what, std::move(sent), screen, {.drawn = DrawnFrame{std::move(region)}}, t0, std::move(requests)};
  };
  const Row after_drawing[] = {
      after("the first picture without a compositor: cut to it, then the fix-up after the first map",
            OverlaySent{.passthrough = true, .placed = game.rect, .styled_at = t0, .mapped = true}, no_compositor,
            panels,
            {"shape 9,9 82x82 200,0 10x10", "first-map fix-up, pass-through true"}),
      after("not mapped yet: the shape, no fix-up", {}, compositor, panels,
            {"shape whole"}),
      after("the same picture: nothing", with_shape(placed_over_game(), panels), no_compositor,
            std::nullopt, {}),
      after("a new picture over the same region: nothing", with_shape(placed_over_game(), panels), no_compositor,
            panels, {}),
      after("a new picture over another region", with_shape(placed_over_game(), panels), no_compositor,
            one_panel, {"shape 9,9 82x82"}),
      after("a compositor started: the whole window", with_shape(placed_over_game(), panels),
            OverlayScreen{.composited = true, .compositor_changed = true}, std::nullopt,
            {"shape whole"}),
      after("the compositor stopped, the picture unchanged: cut to its region again",
            [] {
              OverlaySent sent = with_shape(placed_over_game(), std::nullopt);
              sent.shape.drawn = panels;
              return sent;
            }(),
            OverlayScreen{.composited = false, .compositor_changed = true}, std::nullopt,
            {"shape 9,9 82x82 200,0 10x10"}),
      after("interact mode, the overlay restacked: the catcher under it again",
            with_catcher(with_shape(placed_over_game(), panels), true), no_compositor, std::nullopt,
            {"catcher 40,30 800x600"}),
      after("interact mode, the catcher in place: nothing", with_catcher(with_shape(placed_over_game(), panels)),
            no_compositor, std::nullopt, {}),
      after("a compositor started in interact mode: whole, and the catcher goes",
            with_catcher(with_shape(placed_over_game(), panels)),
            OverlayScreen{.composited = true, .compositor_changed = true}, std::nullopt,
            {"shape whole", "catcher off"}),
  };
  for (const auto& rows : {std::span<const Row>(before_drawing), std::span<const Row>(after_drawing)}) {
    for (const Row& row : rows) {
      EXPECT_EQ(texts(overlay_requests(row.wanted, row.sent, row.screen, row.now)), row.requests) << row.what;
    }
  }
}

// The requests as the overlay window sends them, with a recorder in place of
// the X server: each is recorded as it went out.
struct Requests {
  std::vector<std::string> log;
  bool styles_go_through = true;
  OverlayScreen screen = compositor;
  std::optional<PixelRect> send(OverlaySent& sent, const OverlayWanted& wanted, Clock::time_point now) {
    for (const OverlayRequest& request : overlay_requests(wanted, sent, screen, now)) {
      log.push_back(text(request));
      record_request(sent, request, !std::holds_alternative<rq::Style>(request) || styles_go_through, now);
    }
    return sent.placed;
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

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
    const std::vector<std::string> sends = texts(overlay_requests({.passthrough = c.wanted}, sent, compositor, t0));
    EXPECT_EQ(sends, c.sends ? std::vector<std::string>{fmt::format("pass-through {}", *c.sends)}
                             : std::vector<std::string>{})
        << c.wanted << " after " << c.sent.value_or(2);
  }
}

TEST(OverlayRecord, SendsTheDifferenceInOrderAndRecordsWhatWentThrough) {
  OverlaySent sent;
  Requests x;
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

// Under gamescope the record holds what gamescope was told: shown, hidden,
// shown again, with the flag, the opacity and the mapping of each step; a
// showing whose styling fails sends the flag and opacity again before the
// next map.
TEST(OverlayRecord, GamescopesFlagOpacityAndMappingAreRecorded) {
  OverlaySent sent;
  Requests x;
  x.screen = gamescope;
  const OverlayWanted shown{.passthrough = true, .place = game};

  x.styles_go_through = false;
  x.send(sent, shown, t0);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"flag 1", "opacity full", "pass-through true",
                                                 "style changed 0,0 1280x800 over 0x0"}));
  x.styles_go_through = true;
  EXPECT_EQ(x.send(sent, shown, t0 + 16ms), (PixelRect{0, 0, 1280, 800}));
  EXPECT_EQ(x.take(), (std::vector<std::string>{"flag 1", "opacity full", "style changed 0,0 1280x800 over 0x0"}));
  EXPECT_TRUE(sent.mapped);
  EXPECT_EQ(sent.gamescope.external_overlay, 1u);
  EXPECT_EQ(sent.gamescope.opacity, 0xffffffffu);

  EXPECT_EQ(x.send(sent, {.passthrough = true}, t0 + 1s), std::nullopt);
  EXPECT_EQ(x.take(), (std::vector<std::string>{"opacity 0", "flush", "unmap", "flush"}));
  EXPECT_FALSE(sent.mapped);
  EXPECT_EQ(sent.gamescope.opacity, 0u);
  EXPECT_EQ(sent.styled_at, std::nullopt);  // placed anew at the next showing

  EXPECT_EQ(x.send(sent, shown, t0 + 1100ms), (PixelRect{0, 0, 1280, 800}));
  EXPECT_EQ(x.take(), (std::vector<std::string>{"flag 1", "opacity full", "style changed 0,0 1280x800 over 0x0"}));
  EXPECT_TRUE(sent.mapped);
  EXPECT_EQ(sent.gamescope.opacity, 0xffffffffu);
}

TEST(OverlayRecord, StylingFirstThenOnChangeAndEveryTwoSeconds) {
  const PixelRect a{10, 20, 800, 600};
  const PixelRect b{11, 20, 800, 600};
  // First frame: call with changed and stamp, even when a rectangle was applied before.
  auto s = styling_step(std::nullopt, std::nullopt, a, t0);
  EXPECT_TRUE(s.call && s.changed && s.stamp);
  s = styling_step(a, std::nullopt, a, t0);
  EXPECT_TRUE(s.call && !s.changed && s.stamp);
  // Same rectangle within 2 s: nothing.
  s = styling_step(a, t0, a, t0 + 1999ms);
  EXPECT_FALSE(s.call);
  // Every 2 s: restyle unchanged and stamp.
  s = styling_step(a, t0, a, t0 + 2s);
  EXPECT_TRUE(s.call && !s.changed && s.stamp);
  // A moving target: a call each frame with changed, the stamp only every 2 s.
  s = styling_step(a, t0, b, t0 + 100ms);
  EXPECT_TRUE(s.call && s.changed && !s.stamp);
  s = styling_step(a, t0, b, t0 + 2100ms);
  EXPECT_TRUE(s.call && s.changed && s.stamp);
  // A failed call left applied_rect empty: changed again next frame.
  s = styling_step(std::nullopt, t0, a, t0 + 10ms);
  EXPECT_TRUE(s.call && s.changed && !s.stamp);
}

}  // namespace
