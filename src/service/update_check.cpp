#include "service/update_check.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "service/http_client.hpp"
#include "service/json_reader.hpp"
#include "service/semver.hpp"
#include "service/service_urls.hpp"

std::string update_lines(std::string_view manifest_version, std::string_view running_version,
                         bool has_linux_build) {
  if (!has_linux_build) {
    return fmt::format("[update] {} is out, but this release has no Linux build yet.\n",
                       manifest_version);
  }
  return fmt::format(
      "[update] The Tarnwick Overlay {} is available (you have {}).\n"
      "[update] Update with:\n"
      "[update]   curl -L -o the-tarnwick-overlay.sh {}\n"
      "[update]   sh the-tarnwick-overlay.sh\n",
      manifest_version, running_version, installer_url());
}

void report_update_if_newer(std::string_view running_version, const std::string& manifest_url,
                            std::FILE* out, std::chrono::milliseconds timeout) {
  const auto body = response_text(http_get(manifest_url, {}, timeout));
  if (!body) return;
  const auto manifest = read_json_value(*body);
  if (!manifest || !manifest->is_object()) return;
  const auto version = manifest->find("version");
  if (version == manifest->end() || !version->is_string()) return;
  const std::string& manifest_version = version->get_ref<const std::string&>();
  const auto running = parse_semver(running_version);
  const auto offered = parse_semver(manifest_version);
  if (!running || !offered || compare_versions(*offered, *running) <= 0) return;
  const auto installer = manifest->find("linux_installer_filename");
  const bool has_linux_build = installer != manifest->end() && installer->is_string();
  // One write, so the lines stay together beside other threads' output.
  std::fputs(update_lines(manifest_version, running_version, has_linux_build).c_str(), out);
  std::fflush(out);
}

std::expected<void, std::string> spawn_update_check() {
  try {
    std::thread([] { report_update_if_newer(OVERLAY_VERSION, manifest_url()); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
