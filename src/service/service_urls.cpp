/*
 * Builds the service's addresses by appending fixed paths to the web origin, except link_base,
 * which works from the feed URL it is given.
 */
#include "service/service_urls.hpp"

std::string_view web_origin() { return OVERLAY_WEB_ORIGIN; }

std::string web_host() {
  std::string_view host = web_origin();
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) {
    host.remove_prefix(scheme + 3);
  }
  // Drops a port or path; with neither, the whole rest stays. The scheme must already be gone, or
  // its colon would end the host at "https".
  host = host.substr(0, host.find_first_of(":/"));
  return std::string(host);
}

std::string default_feed_url() { return std::string(web_origin()) + "/api/overlay/me"; }

std::string link_base(std::string_view feed_url) {
  if (feed_url.ends_with("/me")) feed_url.remove_suffix(3);
  return std::string(feed_url);
}

std::string approval_url(std::string_view code, std::string_view approval_secret) {
  std::string url(web_origin());
  url += "/account/overlay?code=";
  url += code;
  url += "&approval=";
  url += approval_secret;
  return url;
}

std::string manifest_url() { return std::string(web_origin()) + "/api/overlay/releases/stable.json"; }

std::string installer_url() { return std::string(web_origin()) + "/downloads/overlay/installer/linux"; }
