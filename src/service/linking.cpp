#include "service/linking.hpp"

#include "service/account_approval.hpp"
#include "service/credentials.hpp"
#include "service/http_client.hpp"
#include "service/service_urls.hpp"

std::optional<std::string> run_link_attempt(SharedCell& cell, const LinkTargets& targets,
                                            const PollerTiming& timing, std::stop_token stop) {
  set_connection(cell, Connecting{});
  const auto body =
      response_text(http_post_empty(targets.link_base + "/link/start", timing.request_timeout));
  if (!body) {
    set_connection(cell, Error{body.error()});
    pause_for(timing.link_retry_pause, stop);
    return std::nullopt;
  }
  const auto start = read_pair_start(*body);
  if (!start) {
    set_connection(cell, Error{"bad pairing response: " + start.error()});
    pause_for(timing.link_retry_pause, stop);
    return std::nullopt;
  }

  const std::string page = approval_url(start->code, start->approval_secret);
  (void)open_account_approval(page);  // linking goes on either way; the user may approve elsewhere
  const auto started = timing.now();
  const std::string status_url = targets.link_base + "/link/status?code=" + url_escape(start->code);
  const std::vector<std::string> headers{"X-Overlay-Link-Secret: " + start->secret};

  while (!stop.stop_requested()) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(timing.now() - started);
    const std::uint64_t elapsed = since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
    const std::uint64_t left = elapsed >= start->expires_in ? 0 : start->expires_in - elapsed;
    set_connection(cell, Pairing{.code = start->code, .approval_url = page, .seconds_left = left});
    if (elapsed >= start->expires_in) return std::nullopt;

    // Failed requests and unreadable bodies are ignored: the countdown goes on.
    if (const auto text = response_text(http_get(status_url, headers, timing.request_timeout))) {
      if (auto status = read_pair_status(*text)) {
        if (status->status == "linked" && status->token) {
          if (auto saved = save_stored_token(targets.feed_url, *status->token); !saved) {
            set_connection(cell, Error{"linked, but could not save token: " + saved.error()});
          }
          return std::move(*status->token);
        }
        if (status->error == "expired") return std::nullopt;
      }
    }
    if (!pause_for(timing.poll_pause, stop)) break;
  }
  return std::nullopt;
}
