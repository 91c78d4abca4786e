#pragma once
// Linking this installation to the user's account: ask for a pairing code,
// open the approval page, poll until the user approves.
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "service/link_responses.hpp"
#include "service/poller_timing.hpp"
#include "service/shared_state.hpp"

struct LinkTargets {
  std::string link_base;  // link requests are relative to it
  std::string feed_url;   // stored with the token
};

// One link attempt. Returns the token once the service reports the link, or
// nothing when the poller should start a new attempt (the attempt has already
// paused where it had to). Writes the shared state only through set_connection.
std::optional<std::string> run_link_attempt(SharedCell& cell, const LinkTargets& targets,
                                            const PollerTiming& timing, std::stop_token stop = {});
