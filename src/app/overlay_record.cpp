#include "app/overlay_record.hpp"

OverlaySends overlay_sends(const OverlayWanted& wanted, const OverlaySent& sent, Clock::time_point now) {
  OverlaySends sends;
  if (sent.passthrough != wanted.passthrough) sends.passthrough = wanted.passthrough;
  if (wanted.place) sends.style = styling_step(sent.placed, sent.styled_at, wanted.place->rect, now);
  return sends;
}

std::optional<PixelRect> send_overlay(OverlaySent& sent, const OverlayWanted& wanted, Clock::time_point now,
                                      const OverlaySender& send) {
  const OverlaySends sends = overlay_sends(wanted, sent, now);
  if (sends.passthrough) {
    send.passthrough(*sends.passthrough);
    sent.passthrough = sends.passthrough;
  }
  if (sends.style.call && send.style(sends.style.changed, *wanted.place)) {
    sent.placed = wanted.place->rect;
    sent.mapped = true;
    sent.shape.catcher_restack = true;  // restacked above the game: the catcher goes under it again
  }
  if (sends.style.stamp) sent.styled_at = now;
  return sent.placed;
}
