#pragma once
// The background thread that carries all traffic with the service.
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "service/poller_timing.hpp"
#include "service/shared_state.hpp"

// Starts the detached poller thread; the error text says why it could not start.
std::expected<void, std::string> spawn_poller(SharedHandle shared, bool mock);

struct PollerSetup {
  std::string feed_url;
  std::optional<std::string> token;  // none: link first
  bool mock = false;
  // The running program's: the browser opens only once the overlay's window
  // has shown (SharedCell::window_shown), and the last opening is kept here
  // for the next runs. Left out, the browser may open at once and the rule
  // holds within the run.
  bool wait_for_window = false;
  std::optional<std::filesystem::path> browser_record;
};

// The feed URL (OVERLAY_ME_URL or the default) and the token (OVERLAY_TOKEN,
// else the stored one for this feed URL). Absent variables are nullopt.
PollerSetup poller_setup(const std::optional<std::string>& me_url_env,
                         const std::optional<std::string>& token_env, bool mock);

// The poller's whole life: mock feed and return, or link and poll for ever.
// `stop` ends the loop at its next pause (tests only; the program never stops it).
void run_poller(SharedCell& cell, PollerSetup setup, const PollerTiming& timing,
                std::stop_token stop = {});
