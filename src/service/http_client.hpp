#pragma once
// Blocking HTTP(S) exchanges with libcurl. Each thread keeps one easy handle
// and reuses it, so a run of feed polls stays on one TCP/TLS connection.
// Certificates are verified, only http and https are allowed, redirects are
// not followed.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpResponse {
  long status = 0;
  std::string body;
  // The answer's Retry-After (seconds, or a date turned into seconds from now).
  std::optional<std::chrono::seconds> retry_after;
};

// A response of any status, or the HTTP client's description of why there was
// none (name resolution, connection, TLS, time-out, a broken body). A status of
// 400 or above is a response even when its body broke off; its body is then
// what arrived (nothing when it was over the size cap).
using HttpOutcome = std::expected<HttpResponse, std::string>;

inline constexpr std::chrono::milliseconds default_request_timeout{5000};
// The service's answers other than the feed are a few hundred bytes.
inline constexpr std::size_t default_max_body_bytes = 64 * 1024;

// `headers` are whole lines such as "Authorization: Bearer x"; the time-out
// covers the whole exchange. A body over `max_body` bytes is refused with
// "response body too large (over N KiB)".
HttpOutcome http_get(const std::string& url, const std::vector<std::string>& headers,
                     std::chrono::milliseconds timeout = default_request_timeout,
                     std::size_t max_body = default_max_body_bytes);
// POST with an empty body.
HttpOutcome http_post_empty(const std::string& url,
                            std::chrono::milliseconds timeout = default_request_timeout,
                            std::size_t max_body = default_max_body_bytes);

// The body of a response below 400, else the error text: "HTTP {status}: {body}"
// or the transport failure's description.
std::expected<std::string, std::string> response_text(const HttpOutcome& outcome);

// Escapes a value for a URL query.
std::string url_escape(std::string_view value);
