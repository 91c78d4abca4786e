/*
 * Fetches the release manifest and prints the notice it yields, on a detached thread so that
 * start-up does not wait for the request.
 */
#include "service/update_check.hpp"

#include <system_error>
#include <thread>

#include "service/http_client.hpp"
#include "service/release_manifest.hpp"
#include "service/service_urls.hpp"

void report_update_if_newer(std::string_view running_version, const std::string& manifest_url,
                            std::FILE* out, std::chrono::milliseconds timeout) {
  const auto body = response_text(http_get(manifest_url, {}, timeout));
  if (!body) return;
  const auto notice = update_notice(*body, running_version);
  if (!notice) return;
  // One write, so the lines stay together beside other threads' output.
  std::fputs(notice->c_str(), out);
  std::fflush(out);
}

std::expected<void, std::string> spawn_update_check() {
  try {
    // The lambda captures nothing, so the thread depends on no data of the caller.
    std::thread([] { report_update_if_newer(OVERLAY_VERSION, manifest_url()); }).detach();
  } catch (const std::system_error& e) {
    // std::thread throws when the system cannot start one.
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
