#pragma once
// Linking this installation to the user's account: ask for a pairing code,
// open the approval page, poll until the user approves.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "service/link_pacing.hpp"
#include "service/link_responses.hpp"
#include "service/poller_timing.hpp"
#include "service/shared_state.hpp"

struct LinkTargets {
  std::string link_base;  // link requests are relative to it
  std::string feed_url;   // stored with the token
};

// A code must live at least this long for the user to have a chance to use
// it; a shorter lifetime is a bad pairing response.
inline constexpr std::chrono::seconds shortest_pairing_lifetime{30};

struct LinkAttempt {
  std::optional<std::string> token;  // set when the service reported the link
  LinkEnd end = LinkEnd::StartFailed;
  bool paired = false;  // a code was shown (the state was left at Pairing)
  // A busy service (429, 5xx) asks for more than the usual pause: the whole
  // pause, from its answer on.
  std::chrono::milliseconds busy_pause{0};
};

// What became of the approval page offered to the browser.
enum class BrowserAnswer {
  later,       // ask again before the next status poll (the window has not shown, the interval runs)
  opened,      // the browser was started with the page
  not_opened,  // it will not open by itself for this code
};

// Offered the approval page once the code is known and again before each
// status poll while it answers later.
using BrowserOffer = std::function<BrowserAnswer(const std::string& page)>;

// One link attempt: asks for a code, offers the approval page, polls until
// the code is approved or expires. It does not pause before or after; the
// poller paces the attempts. Writes the shared state only through set_connection.
LinkAttempt run_link_attempt(SharedCell& cell, const LinkTargets& targets, const PollerTiming& timing,
                             const BrowserOffer& offer_browser, std::stop_token stop = {});
