#include "service/poller.hpp"

#include <system_error>
#include <thread>

#include "base/environment.hpp"
#include "service/account_approval.hpp"
#include "service/browser_record.hpp"
#include "service/credentials.hpp"
#include "service/feed_reader.hpp"
#include "service/http_client.hpp"
#include "service/link_pacing.hpp"
#include "service/linking.hpp"
#include "service/mock_feed.hpp"
#include "service/service_urls.hpp"

PollerSetup poller_setup(const std::optional<std::string>& me_url_env,
                         const std::optional<std::string>& token_env, bool mock) {
  PollerSetup setup{.feed_url = me_url_env.value_or(default_feed_url()), .mock = mock};
  // An OVERLAY_TOKEN is used as given, even empty, and never stored.
  setup.token = token_env ? token_env : load_stored_token(setup.feed_url);
  return setup;
}

void run_poller(SharedCell& cell, PollerSetup setup, const PollerTiming& timing,
                std::stop_token stop) {
  if (setup.mock) {
    publish_feed(cell, mock_feed(), Mock{});  // no request is ever sent in mock mode
    return;
  }
  const LinkTargets targets{.link_base = link_base(setup.feed_url), .feed_url = setup.feed_url};
  std::optional<std::string> token = std::move(setup.token);
  LinkPacing pacing{.shortest = timing.link_retry_pause,
                    .longest = timing.link_retry_cap,
                    .browser_interval = timing.browser_interval};
  // Set from a link until the feed has answered its token.
  bool token_untried = false;
  // Whether a feed came through with the current token.
  bool token_worked = false;
  // Whether the last attempt left a code on the link screen.
  bool code_shown = false;
  // The approval page of the current code: the browser opens when an
  // opening is due, the window has shown and no run opened it within the
  // interval; held back by the interval, the opening waits for its end. It
  // counts as used only once the browser has been started.
  const BrowserOffer offer_browser = [&](const std::string& page) {
    if (!pacing.browser_due) return BrowserAnswer::not_opened;
    if (setup.wait_for_window && !cell.window_shown.load(std::memory_order_acquire)) return BrowserAnswer::later;
    const auto now = std::chrono::system_clock::now();
    const auto recorded =
        setup.browser_record ? read_browser_record(*setup.browser_record) : std::nullopt;
    if (!browser_may_open(pacing, recorded, now)) return BrowserAnswer::later;
    // Linking goes on either way; the user may approve elsewhere. An opening
    // that could not start the browser stays due for the next code.
    if (!open_account_approval(page)) return BrowserAnswer::not_opened;
    browser_opened(pacing, now);
    if (setup.browser_record) write_browser_record(*setup.browser_record, now);
    return BrowserAnswer::opened;
  };

  while (!stop.stop_requested()) {
    if (!token) {
      const auto wait = wait_before_link_attempt(pacing, timing.now(), timing.jitter());
      if (wait.count() > 0) {
        // A dead code is not left on the link screen while the pause runs.
        if (code_shown) set_connection(cell, Connecting{});
        if (!pause_for(wait, stop)) return;
      }
      start_link_attempt(pacing, timing.now());
      LinkAttempt attempt = run_link_attempt(cell, targets, timing, offer_browser, stop);
      token = std::move(attempt.token);
      code_shown = attempt.paired;
      token_untried = token.has_value();
      token_worked = false;
      if (!token) end_link_attempt(pacing, attempt.end, timing.now());
      if (attempt.busy_pause.count() > 0 && !pause_for(attempt.busy_pause, stop)) return;
      continue;  // with a token: poll at once
    }
    const HttpOutcome outcome =
        http_get(setup.feed_url, {"Authorization: Bearer " + *token}, timing.request_timeout,
                 max_feed_body_bytes);
    if (outcome && outcome->status == 401) {
      // The service no longer accepts the token: forget it and link again. A
      // token refused as soon as it was issued gave the user no chance; one
      // that worked needs the user, so the browser opens.
      if (token_untried) end_link_attempt(pacing, LinkEnd::NoChance, timing.now());
      if (token_worked) token_stopped_working(pacing);
      clear_stored_token();
      token.reset();
      continue;
    }
    if (const auto body = response_text(outcome); !body) {
      set_connection(cell, Error{body.error()});
    } else if (auto feed = read_feed(*body); !feed) {
      set_connection(cell, Error{"bad feed response: " + feed.error()});
    } else {
      publish_feed(cell, std::move(*feed), Connected{});
      if (token_untried) end_link_attempt(pacing, LinkEnd::RanItsCourse, timing.now());
      token_untried = false;
      token_worked = true;
    }
    const long status = outcome ? outcome->status : 0;
    const auto retry_after = outcome ? outcome->retry_after : std::nullopt;
    if (!pause_for(pause_after_answer(timing.poll_pause, status, retry_after, timing.jitter()), stop)) return;
  }
}

std::expected<void, std::string> spawn_poller(SharedHandle shared, bool mock) {
  try {
    std::thread([shared = std::move(shared), mock] {
      // Read once, when the poller starts.
      PollerSetup setup = poller_setup(env_text("OVERLAY_ME_URL"), env_text("OVERLAY_TOKEN"), mock);
      setup.wait_for_window = true;
      setup.browser_record = browser_record_path();
      run_poller(*shared, std::move(setup), PollerTiming{});
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
