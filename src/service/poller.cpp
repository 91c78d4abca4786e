#include "service/poller.hpp"

#include <system_error>
#include <thread>

#include "base/environment.hpp"
#include "service/credentials.hpp"
#include "service/feed_reader.hpp"
#include "service/http_client.hpp"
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

  while (!stop.stop_requested()) {
    if (!token) {
      token = run_link_attempt(cell, targets, timing, stop);
      continue;  // with a token: poll at once; without: the attempt has paused already
    }
    const HttpOutcome outcome =
        http_get(setup.feed_url, {"Authorization: Bearer " + *token}, timing.request_timeout);
    if (outcome && outcome->status == 401) {
      // The service no longer accepts the token: forget it and link at once.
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
    }
    if (!pause_for(timing.poll_pause, stop)) return;
  }
}

std::expected<void, std::string> spawn_poller(SharedHandle shared, bool mock) {
  try {
    std::thread([shared = std::move(shared), mock] {
      // Read once, when the poller starts.
      PollerSetup setup = poller_setup(env_text("OVERLAY_ME_URL"), env_text("OVERLAY_TOKEN"), mock);
      run_poller(*shared, std::move(setup), PollerTiming{});
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
