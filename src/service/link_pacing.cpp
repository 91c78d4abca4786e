/*
 * Paces link attempts and browser openings from the state in one LinkPacing. The poller asks for
 * the remaining wait, notes the start, runs the attempt and then reports how it ended, and that
 * result sets the length of the next wait. Attempts are timed on the steady clock, browser
 * openings on the system clock.
 */
#include "service/link_pacing.hpp"

#include <algorithm>

// With shortest 5000 ms, three setbacks grow the interval to 40000 ms, and a jitter of 0.5 gives a
// spread of 0.75, so 30000 ms. The final clamp needs shortest to be no greater than longest.
std::chrono::milliseconds link_interval(const LinkPacing& pacing, double jitter) {
  if (pacing.setbacks == 0) return pacing.shortest;
  // Doubled per setback, then spread over its upper half.
  auto grown = pacing.shortest;
  // Stopping once longest is reached keeps 30 setbacks from overflowing the count.
  for (int i = 0; i < pacing.setbacks && grown < pacing.longest; ++i) grown *= 2;
  grown = std::min(grown, pacing.longest);
  const double spread = 0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0);
  const auto jittered = std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(static_cast<double>(grown.count()) * spread));
  return std::clamp(jittered, pacing.shortest, pacing.longest);
}

std::chrono::milliseconds wait_before_link_attempt(const LinkPacing& pacing,
                                                   LinkPacing::Clock::time_point now, double jitter) {
  if (!pacing.last_start) return std::chrono::milliseconds(0);
  const auto due = *pacing.last_start + link_interval(pacing, jitter);
  if (due <= now) return std::chrono::milliseconds(0);
  // Rounded up, so that 0.4 ms left becomes 1 ms and the wait cannot end before the due time.
  return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

void start_link_attempt(LinkPacing& pacing, LinkPacing::Clock::time_point now) { pacing.last_start = now; }

bool browser_may_open(const LinkPacing& pacing, std::optional<std::chrono::system_clock::time_point> recorded,
                      std::chrono::system_clock::time_point now) {
  if (!pacing.browser_due) return false;
  const auto held = [&](std::optional<std::chrono::system_clock::time_point> last) {
    return last && *last <= now && now - *last < pacing.browser_interval;
  };
  return !held(recorded) && !held(pacing.last_browser);
}

void browser_opened(LinkPacing& pacing, std::chrono::system_clock::time_point now) {
  pacing.browser_due = false;
  pacing.last_browser = now;
}

void end_link_attempt(LinkPacing& pacing, LinkEnd end, LinkPacing::Clock::time_point now) {
  switch (end) {
    case LinkEnd::StartFailed:
      pacing.last_start = now;  // the pace stays where it is
      break;
    case LinkEnd::NoChance:
      pacing.setbacks = std::min(pacing.setbacks + 1, 30);
      break;
    case LinkEnd::RanItsCourse:
      pacing.setbacks = 0;
      break;
  }
}

void token_stopped_working(LinkPacing& pacing) { pacing.browser_due = true; }
