#pragma once
// Linking this installation to the user's account: ask for a pairing code,
// open the approval page, poll until the user approves.
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "service/poller_timing.hpp"
#include "service/shared_state.hpp"

// The link start response; all four fields required.
struct PairStart {
  std::string code;
  std::string secret;
  std::string approval_secret;
  std::uint64_t expires_in = 0;
};

// A link status response; all fields optional.
struct PairStatus {
  std::optional<std::string> status;
  std::optional<std::string> token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> error;
};

std::expected<PairStart, std::string> read_pair_start(std::string_view text);
std::expected<PairStatus, std::string> read_pair_status(std::string_view text);

struct LinkTargets {
  std::string link_base;  // link requests are relative to it
  std::string feed_url;   // stored with the token
};

// One link attempt. Returns the token once the service reports the link, or
// nothing when the poller should start a new attempt (the attempt has already
// paused where it had to). Writes the shared state only through set_connection.
std::optional<std::string> run_link_attempt(SharedCell& cell, const LinkTargets& targets,
                                            const PollerTiming& timing, std::stop_token stop = {});
