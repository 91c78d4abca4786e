#pragma once
// When the next link attempt may start and whether it opens the browser. A
// misconfigured service or clock must not make the overlay start the browser
// over and over (each start can take the focus from a fullscreen game), nor
// ask for codes or rewrite the token file in a tight loop.
#include <chrono>
#include <optional>

// How a link attempt ended, as far as pacing cares.
enum class LinkEnd {
  // The service could not be asked for a code (transport failure, error status).
  StartFailed,
  // It ended before the user could approve: a bad pairing response, a code
  // that expired at once, a freshly issued token that the feed refused.
  NoChance,
  // The code was shown long enough, or the user approved and the token worked.
  RanItsCourse,
};

struct LinkPacing {
  using Clock = std::chrono::steady_clock;
  // Between the starts of two attempts, at the least; doubling up to the
  // longest while attempts keep ending with no chance for the user.
  std::chrono::milliseconds shortest{5000};
  std::chrono::milliseconds longest{std::chrono::minutes(5)};
  // The browser opens by itself at most once in this time, for the user
  // across runs (service/browser_record.hpp).
  std::chrono::milliseconds browser_interval{std::chrono::minutes(10)};

  int setbacks = 0;  // attempts in a row that ended with no chance
  std::optional<Clock::time_point> last_start;
  // This run's last opening, for when the record across runs cannot be kept.
  std::optional<std::chrono::system_clock::time_point> last_browser;
  // The run's first code opens the browser, and a code after a working token
  // was refused; the opening stays due until the browser has been started,
  // so neither a first link start that fails nor the interval uses it up:
  // held back, it opens the page of the code shown then once the interval
  // has passed.
  bool browser_due = true;
};

// The time from the last attempt's start to the next one's; `jitter` is a
// random number in [0, 1) that spreads clients which failed together.
std::chrono::milliseconds link_interval(const LinkPacing& pacing, double jitter);

// How long to wait at `now` before the next attempt may start.
std::chrono::milliseconds wait_before_link_attempt(const LinkPacing& pacing,
                                                   LinkPacing::Clock::time_point now, double jitter);

// Notes an attempt starting at `now`.
void start_link_attempt(LinkPacing& pacing, LinkPacing::Clock::time_point now);

// Whether a due opening may start the browser at `now`, the last opening of
// any run having been at `recorded`. A record later than now (the clock was
// set back) holds nothing back.
bool browser_may_open(const LinkPacing& pacing, std::optional<std::chrono::system_clock::time_point> recorded,
                      std::chrono::system_clock::time_point now);

// The browser was started at `now`: the due opening is used.
void browser_opened(LinkPacing& pacing, std::chrono::system_clock::time_point now);

// Notes how the attempt ended, at `now`. After a failed start the pause runs
// from its end, so the error stays on screen for the whole pause however long
// the request took.
void end_link_attempt(LinkPacing& pacing, LinkEnd end, LinkPacing::Clock::time_point now);

// The service refused a token that had worked: the user has to act, so the
// next attempt opens the browser (within its interval).
void token_stopped_working(LinkPacing& pacing);
