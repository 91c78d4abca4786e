/*
 * Carries out one link attempt: it requests a code, offers the approval page, then polls the
 * status until a token arrives, the code expires or a stop is requested. Progress goes to the
 * shared cell for display, while the returned LinkAttempt tells the poller how to pace the next
 * attempt.
 */
#include "service/linking.hpp"

#include <fmt/format.h>

#include "service/credentials.hpp"
#include "service/http_client.hpp"
#include "service/service_urls.hpp"

LinkAttempt run_link_attempt(SharedCell& cell, const LinkTargets& targets, const PollerTiming& timing,
                             const BrowserOffer& offer_browser, std::stop_token stop) {
  set_connection(cell, Connecting{});
  const HttpOutcome answer = http_post_empty(targets.link_base + "/link/start", timing.request_timeout);
  const auto body = response_text(answer);
  if (!body) {
    set_connection(cell, Error{body.error()});
    // No answer at all leaves busy_pause at zero, so only the usual pace applies.
    if (!answer) return {.end = LinkEnd::StartFailed};
    // Counted from the answer, as Retry-After is: the pace between starts
    // (also counted from here) lies within it.
    const auto pause =
        pause_after_answer(timing.link_retry_pause, answer->status, answer->retry_after, timing.jitter());
    return {.end = LinkEnd::StartFailed,
            .busy_pause = pause > timing.link_retry_pause ? pause : std::chrono::milliseconds(0)};
  }
  auto start = read_pair_start(*body);
  // A lifetime of 29 seconds is refused and 30 is accepted, so the polling below starts with at
  // least 30 seconds on the countdown.
  if (start && start->expires_in < static_cast<std::uint64_t>(shortest_pairing_lifetime.count())) {
    start = std::unexpected(fmt::format("\"expires_in\" is {} seconds, less than {}", start->expires_in,
                                        shortest_pairing_lifetime.count()));
  }
  if (!start) {
    set_connection(cell, Error{"bad pairing response: " + start.error()});
    return {.end = LinkEnd::NoChance};
  }

  const std::string page = approval_url(start->code, start->approval_secret);
  BrowserAnswer browser = offer_browser(page);
  const auto started = timing.now();
  // An attempt that ends sooner than this gave the user no chance to approve.
  const auto ended = [&] {
    // Since expires_in is at least 30 here, a countdown that runs out counts as RanItsCourse;
    // NoChance comes from the service reporting "expired" early.
    return timing.now() - started < shortest_pairing_lifetime ? LinkEnd::NoChance : LinkEnd::RanItsCourse;
  };
  const std::string status_url = targets.link_base + "/link/status?code=" + url_escape(start->code);
  const std::vector<std::string> headers{"X-Overlay-Link-Secret: " + start->secret};

  while (!stop.stop_requested()) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(timing.now() - started);
    const std::uint64_t elapsed = since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
    // The comparison comes first because the operands are unsigned: 31 seconds elapsed of 30 would
    // otherwise wrap to a huge number.
    const std::uint64_t left = elapsed >= start->expires_in ? 0 : start->expires_in - elapsed;
    if (browser == BrowserAnswer::later && left > 0) browser = offer_browser(page);
    set_connection(cell, Pairing{.code = start->code,
                                 .approval_url = page,
                                 .seconds_left = left,
                                 .page_opened = browser == BrowserAnswer::opened});
    // Checked after the state is set, so the screen gets to show zero seconds left before the
    // attempt ends.
    if (elapsed >= start->expires_in) return {.end = ended(), .paired = true};

    // Failed requests and unreadable bodies are ignored: the countdown goes on.
    if (const auto text = response_text(http_get(status_url, headers, timing.request_timeout))) {
      if (auto status = read_pair_status(*text)) {
        if (status->status == "linked" && status->token) {
          // A failed save does not lose the link: the token is still returned and serves for this
          // run.
          if (auto saved = save_stored_token(targets.feed_url, *status->token); !saved) {
            set_connection(cell, Error{"linked, but could not save token: " + saved.error()});
          }
          // How it ends is known once the feed has answered the token.
          return {.token = std::move(*status->token), .end = LinkEnd::RanItsCourse, .paired = true};
        }
        if (status->error == "expired") return {.end = ended(), .paired = true};
      }
    }
    if (!pause_for(timing.poll_pause, stop)) break;
  }
  // Reached only on a stop request; StartFailed leaves the count of setbacks as it is.
  return {.end = LinkEnd::StartFailed, .paired = true};
}
