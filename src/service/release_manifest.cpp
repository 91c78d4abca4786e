/*
 * Turns the body of a release manifest into the text to print, or into nothing. update_notice
 * parses the body and compares its version with the running one; update_lines then words the
 * result, with download commands or a note that the Linux build is absent.
 */
#include "service/release_manifest.hpp"

#include <fmt/format.h>

#include "service/json_value.hpp"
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

std::optional<std::string> update_notice(std::string_view manifest_body,
                                         std::string_view running_version) {
  const auto manifest = read_json_value(manifest_body);
  if (!manifest || !manifest->is_object()) return std::nullopt;
  const auto version = manifest->find("version");
  if (version == manifest->end() || !version->is_string()) return std::nullopt;
  // A reference into `manifest`, valid only while that value lives.
  const std::string& manifest_version = version->get_ref<const std::string&>();
  const auto running = parse_semver(running_version);
  const auto offered = parse_semver(manifest_version);
  // Equal versions give no notice, but a differing build part counts: 1.2.0+2 is offered to
  // 1.2.0+1.
  if (!running || !offered || compare_versions(*offered, *running) <= 0) return std::nullopt;
  // Only the presence of a string matters; the address printed comes from installer_url().
  const auto installer = manifest->find("linux_installer_filename");
  const bool has_linux_build = installer != manifest->end() && installer->is_string();
  return update_lines(manifest_version, running_version, has_linux_build);
}
