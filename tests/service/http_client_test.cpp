/*
 * Checks the HTTP client against a local server whose handlers answer with a chosen status or
 * record what arrived. The calls return either an outcome or an error text, and response_text then
 * reduces an outcome to its body or to an error naming the status. Handlers run on the server's
 * side, so values they record are shared with the test body under a mutex.
 */
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "service/http_client.hpp"
#include "service_fixture.hpp"
#include "support/http_server.hpp"

namespace {

TEST(HttpClient, ResponseTextPassesBodiesAndNamesErrorStatuses) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // 0xFF can never occur in UTF-8, so the 418 answer shows how an undecodable body is
      // reported: the expected error ends in EF BF BD, the encoding of the replacement character
      // U+FFFD.
      res.set_content("body " + std::string(req.matches[1]) + (res.status == 418 ? "\xff" : ""), "text/plain");
    });
  });
  on_own_thread([&] {
    EXPECT_EQ(response_text(http_get(server.url("/status/200"), {})), "body 200");
    EXPECT_EQ(response_text(http_get(server.url("/status/302"), {})), "body 302");  // not followed
    // 399 and 400 pin the boundary: below 400 the body is passed on, from 400 it becomes part of
    // an error.
    EXPECT_EQ(response_text(http_get(server.url("/status/399"), {})), "body 399");
    EXPECT_EQ(response_text(http_get(server.url("/status/400"), {})).error(), "HTTP 400: body 400");
    EXPECT_EQ(response_text(http_get(server.url("/status/503"), {})).error(), "HTTP 503: body 503");
    EXPECT_EQ(response_text(http_get(server.url("/status/418"), {})).error(), "HTTP 418: body 418\xEF\xBF\xBD");
    // An error status is still a completed exchange for http_get; only response_text turns it into
    // an error.
    const auto outcome = http_get(server.url("/status/401"), {});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, 401);
  });
}

TEST(HttpClient, SendsHeadersAndAnEmptyPostAndReusesTheConnection) {
  std::mutex mutex;
  // Each new connection would normally come from another client port, so the number of distinct
  // ports stands for the number of connections.
  std::set<int> ports;
  std::string post_method;
  std::string post_length;
  // Starts non-empty so that the empty string expected at the end can only have come from the
  // handler.
  std::string post_body = "unset";
  std::string header;
  LocalHttpServer server([&](httplib::Server& s) {
    // Five GETs and one POST follow; a keep-alive limit below six would close the connection
    // midway and add a second port.
    s.set_keep_alive_max_count(100);
    s.Get("/get", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ports.insert(req.remote_port);
      header = req.get_header_value("X-Overlay-Link-Secret");
      res.set_content("ok", "text/plain");
    });
    s.Post("/post", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ports.insert(req.remote_port);
      post_method = req.method;
      post_length = req.get_header_value("Content-Length");
      post_body = req.body;
      res.set_content("posted", "text/plain");
    });
  });
  on_own_thread([&] {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(response_text(http_get(server.url("/get"), {"X-Overlay-Link-Secret: s e"})), "ok");
    }
    EXPECT_EQ(response_text(http_post_empty(server.url("/post"))), "posted");
  });
  std::lock_guard lock(mutex);
  EXPECT_EQ(header, "s e");
  EXPECT_EQ(post_method, "POST");
  EXPECT_EQ(post_length, "0");
  EXPECT_EQ(post_body, "");
  EXPECT_EQ(ports.size(), 1u);  // one connection for the whole run
}

TEST(HttpClient, TransportFailuresAndRefusedInputsAreDescribed) {
  int port = 0;
  {
    // Leaving the scope destroys the server, which leaves a port number that was just in use but
    // has no listener.
    LocalHttpServer gone([](httplib::Server&) {});
    port = gone.port;
  }
  const auto refused = http_get("http://127.0.0.1:" + std::to_string(port) + "/", {});
  ASSERT_FALSE(refused.has_value());
  // Leaves out the first letter so that both "Connect" and "connect" match.
  EXPECT_NE(refused.error().find("onnect"), std::string::npos) << refused.error();
  EXPECT_EQ(response_text(refused).error(), refused.error());

  // The error must name the header, not a failed connection to port 1, so the header is checked
  // first.
  const auto injected = http_get("http://127.0.0.1:1/", {"Authorization: Bearer a\r\nX-Evil: 1"});
  ASSERT_FALSE(injected.has_value());
  EXPECT_EQ(injected.error(), "request header contains a line break");

  const auto other_scheme = http_get("file:///etc/hostname", {});
  ASSERT_FALSE(other_scheme.has_value());
  EXPECT_FALSE(other_scheme.error().empty());

  // The bearer token goes over plain http only to this computer (the
  // development service): any other host is refused before a connection.
  for (const char* url : {"http://192.0.2.1:9/api/overlay/me", "http://example.com/api/overlay/me",
                          "http://127.example.com/me", "http://[2001:db8::1]/me", "http://10.0.0.1/"}) {
    const auto plain = http_get(url, {"Authorization: Bearer secret"}, std::chrono::milliseconds(20000));
    ASSERT_FALSE(plain.has_value()) << url;
    EXPECT_EQ(plain.error(), "plain http is allowed only to this computer (127.0.0.1, ::1, localhost)")
        << url;
  }
  LocalHttpServer local([](httplib::Server& s) {
    s.Get("/me", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  });
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const auto answer = http_get("http://" + host + ":" + std::to_string(local.port) + "/me", {});
    // The streamed error() is evaluated only if the assertion fails, when there is an error to
    // read.
    ASSERT_TRUE(answer.has_value()) << host << ": " << answer.error();
    EXPECT_EQ(answer->body, "{}");
  }
}

TEST(HttpClient, EscapesQueryValues) {
  EXPECT_EQ(url_escape("AB 12"), "AB%2012");
  // A literal plus must become %2B, because query decoders commonly read a bare plus as a space.
  EXPECT_EQ(url_escape("a&b=c/d?e#f+g"), "a%26b%3Dc%2Fd%3Fe%23f%2Bg");
  EXPECT_EQ(url_escape("ok-_.~"), "ok-_.~");
}

}  // namespace
