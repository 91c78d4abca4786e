/*
 * Runs the poller against a local HTTP server and checks which requests it sends and which
 * connection state and feed it publishes. Route handlers note each request in a Requests object on
 * the server's threads, while the test thread waits for a count or a state and then compares.
 * Requests objects are declared before the server, and the server before the PollerRun, so the
 * poller thread is joined first and the handlers' references stay valid until the end. Tests that
 * store a token first point the data directory at a temporary one.
 */
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/credentials.hpp"
#include "service/feed_reader.hpp"
#include "service/mock_feed.hpp"
#include "service_fixture.hpp"
#include "support/http_server.hpp"

namespace {

using namespace std::chrono_literals;

// Tests compare the published feed with read_feed of this same text, so the expected value follows
// a change made here.
constexpr const char* good_feed = R"({"ok": false, "me": {"name": "Quorvel", "x": 12.5}, "ts": 3})";

// Counts the requests a route receives and keeps their Authorization headers.
struct Requests {
  // Guards auth, which server threads append to while the test thread copies it.
  std::mutex mutex;
  std::vector<std::string> auth;
  // Atomic so that wait_until conditions can read it without taking the mutex.
  std::atomic<int> count{0};
  void add(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    // A request without the header is kept as an empty string, so it fails a token comparison
    // instead of going unnoticed.
    auth.push_back(req.get_header_value("Authorization"));
    // Raised after the push, so once a test sees count >= 1, all() has an element 0.
    ++count;
  }
  // Returns a copy, so a caller can loop over it while further requests arrive.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return auth;
  }
};

TEST(Poller, SendsTheBearerTokenWithEveryFeedPoll) {
  Requests feed;
  Requests link;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      feed.add(req);
      res.set_content(good_feed, "application/json");
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request& req, httplib::Response& res) {
      link.add(req);
      res.status = 500;
    });
  });
  PollerRun run({.feed_url = server.url("/api/overlay/me"), .token = "tok-1"});
  // The count rises before the answer is sent, so a third request means that earlier answers have
  // already been handled.
  ASSERT_TRUE(wait_until([&] { return feed.count >= 3; }));
  for (const auto& header : feed.all()) EXPECT_EQ(header, "Bearer tok-1");
  EXPECT_EQ(link.count, 0);
  // One snapshot serves both checks below, so connection and feed belong to the same moment.
  const SharedState state = run.state();
  EXPECT_TRUE(state_is<Connected>(state));  // "ok": false is still a success
  EXPECT_EQ(feed_of(state), read_feed(good_feed).value());
}

TEST(Poller, UnauthorizedDeletesTheStoredTokenAndLinksAtOnce) {
  TempAppData appdata;
  Requests feed;
  Requests link;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      feed.add(req);
      res.status = 401;
      res.set_content("{\"ok\": true}", "application/json");  // whatever the body
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request& req, httplib::Response& res) {
      link.add(req);
      res.status = 503;
      res.set_content("later", "text/plain");
    });
  });
  const std::string feed_url = server.url("/api/overlay/me");
  // Stored under the very URL that poller_setup gets next; a token stored for another URL would
  // not be used.
  ASSERT_TRUE(save_stored_token(feed_url, "stored-token"));
  const PollerSetup setup = poller_setup(feed_url, std::nullopt, false);
  ASSERT_EQ(setup.token, "stored-token");

  PollerRun run(setup);
  // A second link attempt shows that the 503 to the first one did not end the loop.
  ASSERT_TRUE(wait_until([&] { return link.count >= 2; }));
  EXPECT_EQ(feed.count, 1);  // no token any more: only link attempts follow
  EXPECT_EQ(feed.all().at(0), "Bearer stored-token");
  EXPECT_FALSE(std::filesystem::exists(appdata.auth_file()));
  ASSERT_TRUE(wait_until([&] { return run.state().connection == ConnectionState(Error{"HTTP 503: later"}); }));
  // PollerRun installs the recorder before it starts the thread, so front() is the first state the
  // poller wrote.
  const auto states = run.recorder->all();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), ConnectionState(Connecting{}));  // the 401 itself changes nothing
}

struct FailureCase {
  const char* name;
  int status;
  const char* body;
  bool slow;              // answer after the client's time-out
  const char* expected;   // the Error text, or its start
};

class PollerFailure : public ::testing::TestWithParam<FailureCase> {};

// The first poll succeeds and later ones fail as the case says, which shows that an error replaces
// the connection state but leaves the last good feed in place.
TEST_P(PollerFailure, ShowsTheErrorKeepsTheFeedAndRetries) {
  const FailureCase& c = GetParam();
  Requests feed;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      feed.add(req);
      // Without one good answer there would be no feed for the failures to preserve.
      if (feed.count == 1) {
        res.set_content(good_feed, "application/json");
        return;
      }
      if (c.slow) std::this_thread::sleep_for(700ms);
      res.status = c.status;
      res.set_content(c.body, "text/plain");
    });
  });
  PollerTiming timing = fast_timing();
  // The answer takes 700 ms, so a limit of 150 ms makes the client give up first; the other cases
  // keep the roomy limit of fast_timing.
  if (c.slow) timing.request_timeout = 150ms;
  PollerRun run({.feed_url = server.url("/api/overlay/me"), .token = "tok"}, timing);
  // Four requests are one success and at least two finished failures; the fourth may still be
  // under way.
  ASSERT_TRUE(wait_until([&] { return feed.count >= 4; }));  // retried at the same pace
  const SharedState state = run.state();
  const auto* error = std::get_if<Error>(&state.connection);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.starts_with(c.expected)) << error->message;
  EXPECT_EQ(feed_of(state), read_feed(good_feed).value());
  // Unlike a 401, these failures do not make the poller drop its token.
  for (const auto& header : feed.all()) EXPECT_EQ(header, "Bearer tok");
}

// The columns count from 1: in {"party": {}} the inner brace is the 11th character, and <html>
// already fails at the first. The name of each case becomes part of the test name, so it must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollerFailure,
    ::testing::Values(FailureCase{"forbidden", 403, "no access", false, "HTTP 403: no access"},
                      FailureCase{"server_error", 500, "boom", false, "HTTP 500: boom"},
                      FailureCase{"not_found", 404, "", false, "HTTP 404: "},
                      FailureCase{"garbage", 200, "<html>", false,
                                  "bad feed response: parse error at line 1, column 1"},
                      FailureCase{"wrong_type", 200, "{\"party\": {}}", false,
                                  "bad feed response: \"party\": expected an array, got an object at line 1, column 11"},
                      FailureCase{"timeout", 200, "{}", true, "Operation timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Poller, ConnectionRefusedShowsTheClientsDescription) {
  Requests feed;
  // Held by pointer so that the server can be destroyed in the middle of the test, while the
  // poller keeps running.
  auto server = std::make_unique<LocalHttpServer>([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      feed.add(req);
      res.set_content(good_feed, "application/json");
    });
  });
  PollerRun run({.feed_url = server->url("/api/overlay/me"), .token = "tok"});
  // Waits for a success first, so that a feed is there to outlive the lost server.
  ASSERT_TRUE(wait_until([&] { return state_is<Connected>(run.state()); }));
  server.reset();  // nothing listens on the port any more
  ASSERT_TRUE(wait_until([&] { return state_is<Error>(run.state()); }));
  const SharedState state = run.state();
  // Leaves out the first letter to match both "Connect" and "connect", whatever the rest of the
  // client's wording.
  EXPECT_NE(std::get<Error>(state.connection).message.find("onnect"), std::string::npos)
      << std::get<Error>(state.connection).message;
  EXPECT_EQ(feed_of(state), read_feed(good_feed).value());
}

TEST(Poller, StoredTokenForAnotherFeedUrlIsIgnored) {
  TempAppData appdata;
  FakeBrowser browser;
  Requests feed;
  Requests link;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response&) { feed.add(req); });
    s.Post("/api/overlay/link/start", [&](const httplib::Request& req, httplib::Response& res) {
      link.add(req);
      res.status = 500;
    });
  });
  ASSERT_TRUE(save_stored_token("https://elsewhere.example/api/overlay/me", "other-token"));
  const std::string before = file_text(appdata.auth_file());
  const PollerSetup setup = poller_setup(server.url("/api/overlay/me"), std::nullopt, false);
  EXPECT_FALSE(setup.token.has_value());

  PollerRun run(setup);
  // The link attempt shows that the poller has already decided it has no token, which gives the
  // zero feed count below its meaning.
  ASSERT_TRUE(wait_until([&] { return link.count >= 1; }));
  EXPECT_EQ(feed.count, 0);
  EXPECT_EQ(file_text(appdata.auth_file()), before);  // ignored, not deleted
}

// An empty string counts as a token that was given, so the stored one is not used; only nullopt
// falls back to it.
TEST(Poller, EnvironmentTokenWinsEvenWhenEmpty) {
  TempAppData appdata;
  ASSERT_TRUE(save_stored_token("http://h/me", "stored"));
  EXPECT_EQ(poller_setup("http://h/me", "", false).token, "");
  EXPECT_EQ(poller_setup("http://h/me", "env", false).token, "env");
  EXPECT_EQ(poller_setup("http://h/me", std::nullopt, false).token, "stored");
  // Without a feed URL, the setup uses the built-in origin with the usual path.
  EXPECT_EQ(poller_setup(std::nullopt, std::nullopt, false).feed_url,
            std::string(OVERLAY_WEB_ORIGIN) + "/api/overlay/me");
}

TEST(Poller, MockModeStoresTheMockFeedAndSendsNothing) {
  Requests any;
  LocalHttpServer server([&](httplib::Server& s) {
    // The two catch-all routes count a GET or POST to whatever path, so a link attempt would show
    // up as well as a feed poll.
    s.Get(".*", [&](const httplib::Request& req, httplib::Response&) { any.add(req); });
    s.Post(".*", [&](const httplib::Request& req, httplib::Response&) { any.add(req); });
  });
  // Both variables must be set before spawn_poller, whose thread reads them. They name a working
  // server and a token, so a poller that ignored mock mode would be noticed.
  ScopedEnv me_url("OVERLAY_ME_URL", server.url("/api/overlay/me"));
  ScopedEnv token("OVERLAY_TOKEN", "tok");
  // The spawned thread reads the environment and ends once the mock feed is stored.
  const SharedHandle cell = make_shared_state();
  ASSERT_TRUE(spawn_poller(cell, true));
  ASSERT_TRUE(wait_until([&] { return state_is<Mock>(snapshot(*cell)); }));
  EXPECT_EQ(feed_of(snapshot(*cell)), mock_feed());

  // The same loop run here returns at once, so nothing can be sent afterwards.
  const SharedHandle direct = make_shared_state();
  // Called without a stop token, so the test gets past this line only because mock mode leaves the
  // loop by itself.
  run_poller(*direct, {.feed_url = server.url("/api/overlay/me"), .token = "tok", .mock = true}, fast_timing());
  EXPECT_TRUE(state_is<Mock>(snapshot(*direct)));
  EXPECT_EQ(any.count, 0);
}

}  // namespace
