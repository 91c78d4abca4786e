/*
 * Works out what differs between the frame's wish and the record of what was sent, then updates
 * that record. Both steps need the same wanted state, and the sends must be recorded before the
 * next comparison.
 */
#include "app/overlay_record.hpp"

OverlaySends overlay_sends(const OverlayWanted& wanted, const OverlaySent& sent, Clock::time_point now) {
  OverlaySends sends;
  // An empty record differs from both true and false, so the first frame sends its pass-through.
  if (sent.passthrough != wanted.passthrough) sends.passthrough = wanted.passthrough;
  if (wanted.place) sends.style = styling_step(sent.placed, sent.styled_at, wanted.place->rect, now);
  return sends;
}

std::optional<PixelRect> record_sends(OverlaySent& sent, const OverlayWanted& wanted, const OverlaySends& sends,
                                      bool styled, Clock::time_point now) {
  if (sends.passthrough) sent.passthrough = sends.passthrough;
  if (sends.style.call && styled) {
    sent.placed = wanted.place->rect;
    sent.mapped = true;
    sent.shape.catcher_restack = true;  // restacked above the game: the catcher goes under it again
  }
  // After a failed styling the time still moves on, while placed keeps the last place that worked.
  if (sends.style.stamp) sent.styled_at = now;
  return sent.placed;
}
