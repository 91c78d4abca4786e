/*
 * Compares what a frame wants with the record of what was sent and lists the requests that close
 * the gap. Each frame passes through overlay_requests twice: without drawn for the place and the
 * pass-through, then with drawn for the shape and the click catcher. Both passes leave the record
 * alone; record_request changes it once a request's outcome is known. Within the first pass only a
 * hide is played ahead, on a copy of the record.
 */
#include "overlay_x11/overlay_record.hpp"

#include <type_traits>

using namespace std::chrono_literals;

namespace rq = overlay_request;

namespace {

constexpr std::uint32_t fully_opaque = 0xffffffff;

// The click catcher for the mode: over the window's place while the overlay
// takes the mouse and no compositor blends it, else away. Sent again only
// when it moved or the overlay was restacked above it.
void add_catcher(std::vector<OverlayRequest>& out, const ShapeKeeper& keeper, bool composited, bool interactive,
                 const std::optional<PixelRect>& placed) {
  if (!composited && interactive && placed) {
    // catcher_at keeps its value after the catcher is removed, so it means something only together
    // with catcher_shown.
    if (keeper.catcher_shown && keeper.catcher_at == placed && !keeper.catcher_restack) return;
    out.push_back(rq::PlaceCatcher{*placed});
  } else if (keeper.catcher_shown) {
    out.push_back(rq::RemoveCatcher{});
  }
}

// Before the windows are drawn: gamescope's part, the pass-through, the styling.
std::vector<OverlayRequest> place_requests(const OverlayWanted& wanted, const OverlaySent& sent,
                                           const OverlayScreen& screen, Clock::time_point now) {
  std::vector<OverlayRequest> out;
  OverlaySent after = sent;  // the record as the requests before leave it
  bool passthrough = wanted.passthrough;
  std::optional<OverlayPlace> place = wanted.place;
  if (const std::optional<GamescopeScreen>& gamescope = screen.gamescope) {
    passthrough = true;  // an external overlay gets no input anyway
    if (!wanted.place || gamescope->steam_shown) {
      place.reset();
      // Unmap clears mapped in the record, so a long hide sends these four requests once.
      if (sent.mapped) {
        for (const OverlayRequest& hide : {OverlayRequest{rq::Opacity{0}}, OverlayRequest{rq::Flush{}},
                                           OverlayRequest{rq::Unmap{}}, OverlayRequest{rq::Flush{}}}) {
          out.push_back(hide);
          // Recorded on the copy, so the checks below see the window unplaced, as it will be when
          // their requests go out.
          record_request(after, hide, true, now);
        }
      }
    } else {
      place = OverlayPlace{gamescope->root, 0};
      // mapped stays false until a styling goes through, so a failed map gets both properties
      // again on the next try.
      if (!sent.mapped) {
        out.push_back(rq::ExternalOverlay{1});
        out.push_back(rq::Opacity{fully_opaque});
      }
    }
  }
  // An empty after.passthrough differs from both true and false, so the first frame's value is
  // sent whichever it is.
  if (after.passthrough != passthrough) {
    // This is the place the overlay still has, not the wanted one. If the styling below moves it,
    // shape_requests moves the catcher after it.
    add_catcher(out, after.shape, screen.composited, !passthrough, after.placed);
    out.push_back(rq::Passthrough{passthrough});
  }
  if (place) {
    const StylingStep step = styling_step(after.placed, after.styled_at, place->rect, now);
    if (step.call) out.push_back(rq::Style{*place, step.changed, step.stamp});
  }
  return out;
}

// After the windows are drawn: the shape, the click catcher, the fix-up after the first map.
std::vector<OverlayRequest> shape_requests(const DrawnFrame& drawn, const OverlaySent& sent,
                                           const OverlayScreen& screen) {
  std::vector<OverlayRequest> out;
  // The region can only change with the picture or the compositor.
  if (drawn.region || screen.compositor_changed || !sent.shape.sent) {
    BoundingShape shape;
    // With no new region the last picture's is used, as when a compositor stops while the picture
    // stays the same. Under a compositor shape stays empty, which means the whole window.
    if (!screen.composited) shape = drawn.region ? *drawn.region : sent.shape.drawn;
    if (auto changed = shape_to_send(sent.shape, shape)) out.push_back(rq::Shape{std::move(*changed)});
  }
  add_catcher(out, sent.shape, screen.composited, sent.passthrough == false, sent.placed);
  // Asked for in every second pass until it is recorded as done, as the window may not be viewable
  // yet.
  if (!sent.first_map_done && sent.mapped) out.push_back(rq::FinishFirstMap{sent.passthrough.value_or(true)});
  return out;
}

}  // namespace

bool compositor_check_due(const OverlayScreen& screen, Clock::time_point now) {
  return !screen.compositor_checked_at || now - *screen.compositor_checked_at >= compositor_check_interval;
}

std::optional<BoundingShape> shape_to_send(const ShapeKeeper& keeper, const BoundingShape& wanted) {
  // There are two kinds of empty here: keeper.sent is empty before any shape went out, while a
  // shape that was sent can itself be empty for the whole window.
  if (keeper.sent && *keeper.sent == wanted) return std::nullopt;
  return wanted;
}

StylingStep styling_step(std::optional<PixelRect> applied_rect,
                         std::optional<Clock::time_point> styles_applied_at, PixelRect target,
                         Clock::time_point now) {
  const bool changed = !applied_rect || *applied_rect != target;
  if (!styles_applied_at) return {.call = true, .changed = changed, .stamp = true};
  const bool due = now - *styles_applied_at >= 2s;
  if (!changed && !due) return {};
  // A move alone does not restart the 2 s. Styled at 10.0 s and moved at 10.5 s, the window is
  // placed at once without a stamp, and the regular restyling still falls due at 12.0 s.
  return {.call = true, .changed = changed, .stamp = due};
}

std::vector<OverlayRequest> overlay_requests(const OverlayWanted& wanted, const OverlaySent& sent,
                                             const OverlayScreen& screen, Clock::time_point now) {
  if (wanted.drawn) return shape_requests(*wanted.drawn, sent, screen);
  return place_requests(wanted, sent, screen, now);
}

void record_request(OverlaySent& sent, const OverlayRequest& request, bool done, Clock::time_point now) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rq::ExternalOverlay>) {
          sent.gamescope.external_overlay = r.value;
        } else if constexpr (std::is_same_v<R, rq::Opacity>) {
          sent.gamescope.opacity = r.value;
        } else if constexpr (std::is_same_v<R, rq::Unmap>) {
          sent.mapped = false;  // the next showing places and maps it anew
          sent.placed.reset();
          sent.styled_at.reset();
        } else if constexpr (std::is_same_v<R, rq::PlaceCatcher>) {
          // A failed placing counts as not shown, so the next pass that wants the catcher asks for
          // it again.
          sent.shape.catcher_shown = done;
          sent.shape.catcher_at = r.rect;
          sent.shape.catcher_restack = false;
        } else if constexpr (std::is_same_v<R, rq::RemoveCatcher>) {
          // A failed removal counts as still shown and is asked for again.
          sent.shape.catcher_shown = !done;
        } else if constexpr (std::is_same_v<R, rq::Passthrough>) {
          sent.passthrough = r.on;
        } else if constexpr (std::is_same_v<R, rq::Style>) {
          if (done) {
            sent.placed = r.place.rect;
            sent.mapped = true;
            sent.shape.catcher_restack = true;  // restacked above the game: the catcher goes under it again
          }
          // Stamped on failure too: a regular restyling that fails at an unchanged place waits
          // another 2 s, while a failed move is retried on the next pass because placed still
          // differs.
          if (r.stamp) sent.styled_at = now;
        } else if constexpr (std::is_same_v<R, rq::Shape>) {
          if (done) sent.shape.sent = r.shape;
        } else if constexpr (std::is_same_v<R, rq::FinishFirstMap>) {
          if (done) sent.first_map_done = true;
        }
      },
      request);
}
