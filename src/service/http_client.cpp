#include "service/http_client.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/utf8.hpp"

namespace {

struct EasyHandle {
  CURL* handle = nullptr;
  EasyHandle() {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle = curl_easy_init();
  }
  ~EasyHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
};

// One handle per thread for the thread's whole life: its connection cache is
// what keeps the connection alive between polls.
CURL* thread_handle() {
  thread_local EasyHandle easy;
  return easy.handle;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Plain http carries the bearer token readable to anyone on the way: it is
// for the development service on this computer only.
bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  // A dotted IPv4 address in 127.0.0.0/8, nothing else (127.example.com is a name).
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

// The URL's scheme is https, or http to a loopback host; else why not.
std::optional<std::string> refused_url(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed) return std::string("out of memory");
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return fmt::format("invalid address: {}", url);
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const std::unique_ptr<char, CurlFree> scheme_text(scheme);
  const std::unique_ptr<char, CurlFree> host_text(host);
  const std::string_view scheme_view = scheme ? scheme : "";
  if (scheme_view == "https") return std::nullopt;
  if (scheme_view == "http" && host && loopback_host(host)) return std::nullopt;
  if (scheme_view == "http") {
    return std::string("plain http is allowed only to this computer (127.0.0.1, ::1, localhost)");
  }
  return fmt::format("unsupported scheme: {}", scheme_view);
}

struct BodySink {
  std::string body;
  std::size_t max_body = 0;  // a body beyond this is refused rather than buffered
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink.body.size() + bytes > sink.max_body) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

HttpOutcome perform(const std::string& url, const std::vector<std::string>& headers, bool post,
                    std::chrono::milliseconds timeout, std::size_t max_body) {
  CURL* curl = thread_handle();
  if (curl == nullptr) return std::unexpected(std::string("could not create an HTTP client"));
  // Reset clears the options but keeps the live connections.
  curl_easy_reset(curl);

  HeaderList header_list;
  for (const std::string& line : headers) {
    // A line break would let a value add headers of its own.
    if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) {
      return std::unexpected(std::string("request header contains a line break"));
    }
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) return std::unexpected(std::string("out of memory"));
    (void)header_list.release();
    header_list.reset(grown);
  }

  if (auto refused = refused_url(url)) return std::unexpected(std::move(*refused));

  BodySink sink{.max_body = max_body};
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Every option must take: a request without certificate checks, or with
  // a body sink missing, is not sent at all.
  CURLcode set = CURLE_OK;
  const auto option = [&](CURLoption name, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(curl, name, value);
  };
  option(CURLOPT_URL, url.c_str());
  option(CURLOPT_NOSIGNAL, 1L);
  option(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  option(CURLOPT_SSL_VERIFYPEER, 1L);
  option(CURLOPT_SSL_VERIFYHOST, 2L);
  option(CURLOPT_PROTOCOLS_STR, "http,https");
  option(CURLOPT_FOLLOWLOCATION, 0L);
  option(CURLOPT_USERAGENT, "the-tarnwick-overlay/" OVERLAY_VERSION);
  option(CURLOPT_ERRORBUFFER, error_buffer);
  option(CURLOPT_WRITEFUNCTION, &write_body);
  option(CURLOPT_WRITEDATA, &sink);
  if (header_list) option(CURLOPT_HTTPHEADER, header_list.get());
  if (post) {
    option(CURLOPT_POST, 1L);
    option(CURLOPT_POSTFIELDS, "");
    option(CURLOPT_POSTFIELDSIZE, 0L);
  }
  const CURLcode code = set == CURLE_OK ? curl_easy_perform(curl) : set;
  if (set != CURLE_OK) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    return std::unexpected(fmt::format("HTTP client option refused: {}", curl_easy_strerror(set)));
  }
  // The handle outlives this call: drop pointers to our locals.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  // The status of this transfer's response; 0 when none arrived (reset per transfer).
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t retry_seconds = 0;
  std::optional<std::chrono::seconds> retry_after;
  if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry_seconds) == CURLE_OK && retry_seconds > 0) {
    retry_after = std::chrono::seconds(retry_seconds);
  }
  if (code != CURLE_OK) {
    // An error status is the answer even when its body broke off (cut short,
    // timed out, over the cap): a 401 must still end the token. The body is
    // what arrived, none when it was refused for its size.
    if (status >= 400) {
      if (sink.too_large) sink.body.clear();
      return HttpResponse{.status = status, .body = std::move(sink.body), .retry_after = retry_after};
    }
    if (sink.too_large) {
      return std::unexpected(fmt::format("response body too large (over {} KiB)", max_body / 1024));
    }
    if (error_buffer[0] != '\0') return std::unexpected(std::string(error_buffer));
    return std::unexpected(std::string(curl_easy_strerror(code)));
  }
  return HttpResponse{.status = status, .body = std::move(sink.body), .retry_after = retry_after};
}

}  // namespace

HttpOutcome http_get(const std::string& url, const std::vector<std::string>& headers,
                     std::chrono::milliseconds timeout, std::size_t max_body) {
  return perform(url, headers, false, timeout, max_body);
}

HttpOutcome http_post_empty(const std::string& url, std::chrono::milliseconds timeout,
                            std::size_t max_body) {
  return perform(url, {}, true, timeout, max_body);
}

std::expected<std::string, std::string> response_text(const HttpOutcome& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  if (outcome->status >= 400) {
    // Shown to the user, so made valid UTF-8.
    return std::unexpected(fmt::format("HTTP {}: {}", outcome->status, utf8_lossy(outcome->body)));
  }
  return outcome->body;
}

std::string url_escape(std::string_view value) {
  CURL* curl = thread_handle();
  std::unique_ptr<char, CurlFree> escaped(
      curl_easy_escape(curl, value.data(), static_cast<int>(value.size())));
  if (!escaped) return {};
  return std::string(escaped.get());
}
