#pragma once
// The service's addresses. The web origin is a build setting; the feed URL can
// be replaced with OVERLAY_ME_URL, and the link requests follow the feed URL.
#include <string>
#include <string_view>

// e.g. "https://tarnwick.example"
std::string_view web_origin();
// The origin's host name, e.g. "tarnwick.example".
std::string web_host();
// Origin + "/api/overlay/me".
std::string default_feed_url();
// The feed URL without one trailing "/me"; unchanged when it does not end so.
std::string link_base(std::string_view feed_url);
// The approval page; code and secret are inserted as received.
std::string approval_url(std::string_view code, std::string_view approval_secret);
std::string manifest_url();
std::string installer_url();
