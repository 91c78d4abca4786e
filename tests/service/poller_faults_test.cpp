// Faults of the service against the real poller loop: every kind of failure
// is shown, the last good feed stays, and the next good answer is taken at
// once; the service may vanish and come back; and the frame never waits for
// a request in flight.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "service/credentials.hpp"
#include "service/feed_reader.hpp"
#include "service_fixture.hpp"
#include "support/headless_imgui.hpp"
#include "support/http_server.hpp"

namespace {

using namespace std::chrono_literals;

std::string feed_body(int step) {
  return R"({"ok": true, "me": {"name": "step )" + std::to_string(step) + R"(", "x": 1.5}})";
}

// Every (connection, feed) pair the poller writes, in order.
struct FullRecorder : WakeRecorder<SharedState> {
  explicit FullRecorder(SharedCell& c) : WakeRecorder(c, [](const SharedState& s) { return s; }) {}
};

// A route's answer that holds the request open; it gives up after `cap` so the
// server can always stop.
void stall(std::chrono::milliseconds cap) { std::this_thread::sleep_for(cap); }

// A body that arrives one byte at a time and never completes within the time-out.
void slow_body(httplib::Response& res, std::chrono::milliseconds cap) {
  const auto until = std::chrono::steady_clock::now() + cap;
  res.set_content_provider(100000, "application/json",
                           [until](std::size_t, std::size_t, httplib::DataSink& sink) {
                             while (std::chrono::steady_clock::now() < until) {
                               if (!sink.write(" ", 1)) return false;
                               std::this_thread::sleep_for(20ms);
                             }
                             return false;
                           });
}

// Content-Length promises more than is sent before the connection closes.
void cut_body(httplib::Response& res) {
  res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
    sink.write(R"({"me": {"na)", 11);
    return false;  // closes the connection
  });
}

// A valid feed of about 20 MiB (an unknown key holds the padding): beyond what
// the client buffers.
void huge_body(httplib::Response& res) {
  const std::string head = R"({"pad": ")";
  const std::string tail = R"(", "me": {"name": "huge"}})";
  constexpr std::size_t pad = 20u << 20;
  res.set_content_provider(head.size() + pad + tail.size(), "application/json",
                           [head, tail](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset == 0) return sink.write(head.data(), head.size());
                             if (offset >= head.size() + pad) return sink.write(tail.data(), tail.size());
                             static const std::string chunk(64 * 1024, 'x');
                             const std::size_t n = std::min(chunk.size(), head.size() + pad - offset);
                             return sink.write(chunk.data(), n);
                           });
}

// A valid feed of exactly `size` bytes (an unknown key holds the padding).
std::string feed_of_size(std::size_t size) {
  const std::string head = R"({"pad": ")";
  const std::string tail = R"(", "me": {"name": "big"}})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Feed bodies up to 1 MiB are taken; one byte more is refused with a clear
// error before it is buffered, and the last good feed stays.
TEST(PollerFaults, FeedBodiesOver1MiBAreRefused) {
  std::atomic<int> requests{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      const int n = requests++;
      res.set_content(feed_of_size(n == 0 ? max_feed_body_bytes : max_feed_body_bytes + 1),
                      "application/json");
    });
  });
  PollerRun run({.feed_url = server.url("/api/overlay/me"), .token = "tok"});
  ASSERT_TRUE(wait_until([&] { return requests >= 3; }));
  const auto states = run.recorder->all();
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[0], ConnectionState(Connected{}));
  EXPECT_EQ(states[1], ConnectionState(Error{"response body too large (over 1024 KiB)"}));
  EXPECT_EQ(run.state().feed->me->name, "big");
}

// A busy service's Retry-After is honoured: the next poll waits for it, not
// for the usual (here 15 ms) pause.
TEST(PollerFaults, BusyServiceIsAskedAgainAfterItsRetryAfter) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      times.push_back(std::chrono::steady_clock::now());
      res.status = times.size() == 1 ? 503 : 200;
      if (times.size() == 1) res.set_header("Retry-After", "1");
      res.set_content("{}", "application/json");
    });
  });
  PollerRun run({.feed_url = server.url("/api/overlay/me"), .token = "tok"});
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return times.size() >= 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_GE(times[1] - times[0], std::chrono::seconds(1));
}

struct Step {
  const char* fault;  // nullptr: a good feed
  std::function<void(httplib::Response&)> answer;
  const char* error_start;  // the Error text's start for a fault
  bool whole = false;       // error_start is the whole text
};

TEST(PollerFaults, RecoversAfterEveryFaultAndKeepsTheLastGoodFeed) {
  const auto timeout = 2000ms;
  const auto cap = timeout + 600ms;
  std::vector<Step> faults = {
      {"HTTP 500", [](auto& res) { res.status = 500; res.set_content("boom", "text/plain"); }, "HTTP 500: boom"},
      {"HTTP 403", [](auto& res) { res.status = 403; res.set_content("forbidden", "text/plain"); }, "HTTP 403: forbidden"},
      {"non-JSON body", [](auto& res) { res.set_content("<html>502 Bad Gateway</html>", "text/html"); },
       "bad feed response: parse error at line 1, column 1"},
      {"empty body", [](auto& res) { res.set_content("", "application/json"); }, "bad feed response: "},
      {"body cut mid-way", [](auto& res) { cut_body(res); }, "transfer closed with 989 bytes remaining"},
      {"very slow body", [cap](auto& res) { slow_body(res, cap); }, "Operation timed out"},
      {"huge body (20 MiB)", [](auto& res) { huge_body(res); }, "response body too large"},
      {"no answer (time-out)", [cap](auto& res) { stall(cap); res.set_content("{}", "application/json"); },
       "Operation timed out"},
      // An error status stays that status when its body breaks off.
      {"HTTP 500, body cut", [](auto& res) { res.status = 500; cut_body(res); },
       "HTTP 500: {\"me\": {\"na", true},
      {"HTTP 503, slow body", [cap](auto& res) { res.status = 503; slow_body(res, cap); },
       "HTTP 503:  "},  // the spaces that arrived before the time-out
      {"HTTP 502, huge body", [](auto& res) { res.status = 502; huge_body(res); }, "HTTP 502: ", true},
  };
  // good, fault, good, fault, ..., good
  std::vector<Step> script{{nullptr, nullptr, nullptr}};
  for (const Step& fault : faults) {
    script.push_back(fault);
    script.push_back({nullptr, nullptr, nullptr});
  }

  std::atomic<int> requests{0};
  std::mutex auth_mutex;
  std::vector<std::string> auth;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(auth_mutex);
        auth.push_back(req.get_header_value("Authorization"));
      }
      const int n = requests++;
      if (n < static_cast<int>(script.size()) && script[n].answer) {
        script[n].answer(res);
      } else {
        res.set_content(feed_body(n), "application/json");
      }
    });
  });

  const SharedHandle cell = make_shared_state();
  FullRecorder recorder(*cell);
  {
    PollerTiming timing = fast_timing();
    timing.request_timeout = timeout;
    std::jthread poller([&](std::stop_token stop) {
      run_poller(*cell, {.feed_url = server.url("/api/overlay/me"), .token = "tok"}, timing, stop);
    });
    ASSERT_TRUE(wait_until([&] { return recorder.all().size() >= script.size(); }, 60s));
  }
  const std::vector<SharedState> states = recorder.all();
  std::optional<Feed> last_good;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const SharedState& s = states[i];
    if (script[i].fault == nullptr) {
      SCOPED_TRACE("good feed " + std::to_string(i));
      EXPECT_TRUE(state_is<Connected>(s));
      last_good = read_feed(feed_body(static_cast<int>(i))).value();
      EXPECT_EQ(feed_of(s), last_good);
      continue;
    }
    SCOPED_TRACE(script[i].fault);
    const auto* error = std::get_if<Error>(&s.connection);
    ASSERT_NE(error, nullptr);
    if (script[i].whole) EXPECT_EQ(error->message, script[i].error_start);
    else EXPECT_TRUE(error->message.starts_with(script[i].error_start)) << error->message;
    EXPECT_EQ(feed_of(s), last_good);  // the last good feed stays
    std::printf("%-22s -> Error \"%s\", previous feed kept, next poll Connected\n", script[i].fault,
                error->message.c_str());
  }
  std::lock_guard lock(auth_mutex);
  for (const auto& header : auth) EXPECT_EQ(header, "Bearer tok");  // the token is kept throughout
}

// The service goes away (connections refused) and comes back on the same port.
TEST(PollerFaults, ServiceThatVanishesAndComesBackIsPickedUpAgain) {
  std::atomic<int> served{0};
  auto routes = [&](int generation) {
    return [&served, generation](httplib::Server& s) {
      s.Get("/api/overlay/me", [&served, generation](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content(feed_body(generation), "application/json");
      });
    };
  };
  auto first = std::make_unique<LocalHttpServer>(routes(1));
  const int port = first->port;
  const std::string url = first->url("/api/overlay/me");
  PollerRun run({.feed_url = url, .token = "tok"});
  ASSERT_TRUE(wait_until([&] { return feed_of(run.state()) == read_feed(feed_body(1)).value(); }));

  first.reset();  // nothing listens any more
  const auto refused_errors = [&] {
    int n = 0;
    for (const auto& s : run.recorder->all()) n += std::holds_alternative<Error>(s) ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(wait_until([&] { return refused_errors() >= 3; }));  // retried at the same pace
  EXPECT_EQ(feed_of(run.state()), read_feed(feed_body(1)).value());
  const std::string message = std::get<Error>(run.state().connection).message;
  EXPECT_NE(message.find("onnect"), std::string::npos) << message;

  httplib::Server again;
  routes(2)(again);
  ASSERT_TRUE(again.bind_to_port("127.0.0.1", port));
  std::thread listening([&] { again.listen_after_bind(); });
  EXPECT_TRUE(wait_until([&] {
    const SharedState s = run.state();
    return state_is<Connected>(s) && feed_of(s) == read_feed(feed_body(2)).value();
  }));
  again.stop();
  listening.join();
}

// A 401 forgets the token and links again; the feed shown before stays until
// the new token's first feed replaces it.
TEST(PollerFaults, UnauthorizedRelinksWhileTheLastFeedStays) {
  TempAppData appdata;
  FakeBrowser browser;
  std::atomic<int> feeds{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      const int n = feeds++;
      if (req.get_header_value("Authorization") == "Bearer new-token") {
        res.set_content(feed_body(2), "application/json");
      } else if (n == 0) {
        res.set_content(feed_body(1), "application/json");
      } else {
        res.status = 401;
      }
    });
    s.Post("/api/overlay/link/start", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"code": "C1", "secret": "s", "approval_secret": "a", "expires_in": 600})",
                      "application/json");
    });
    s.Get("/api/overlay/link/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status": "linked", "token": "new-token"})", "application/json");
    });
  });
  const SharedHandle cell = make_shared_state();
  FullRecorder recorder(*cell);
  {
    std::jthread poller([&](std::stop_token stop) {
      run_poller(*cell, {.feed_url = server.url("/api/overlay/me"), .token = "old-token"}, fast_timing(), stop);
    });
    ASSERT_TRUE(wait_until([&] { return feed_of(snapshot(*cell)) == read_feed(feed_body(2)).value(); }));
  }
  const auto states = recorder.all();
  const Feed first = read_feed(feed_body(1)).value();
  ASSERT_GE(states.size(), 4u);
  EXPECT_TRUE(state_is<Connected>(states[0]));
  bool linked_seen = false;
  for (std::size_t i = 1; i < states.size() && !state_is<Connected>(states[i]); ++i) {
    EXPECT_EQ(feed_of(states[i]), first) << i;  // Connecting and Pairing keep the feed
    linked_seen = linked_seen || state_is<Pairing>(states[i]);
  }
  EXPECT_TRUE(linked_seen);
  EXPECT_EQ(load_stored_token(server.url("/api/overlay/me")), "new-token");
}

// A 401 is the service rejecting the token even when its body cannot be read:
// the stored token is deleted and the installation links again at once.
struct UnreadableUnauthorized {
  const char* name;
  std::function<void(httplib::Response&)> body;
};

void PrintTo(const UnreadableUnauthorized& c, std::ostream* os) { *os << c.name; }

class UnauthorizedWithBrokenBody : public ::testing::TestWithParam<UnreadableUnauthorized> {};

TEST_P(UnauthorizedWithBrokenBody, ForgetsTheTokenAndLinksAgain) {
  TempAppData appdata;
  FakeBrowser browser;
  std::atomic<int> rejected{0};
  std::atomic<int> link_starts{0};
  const auto timeout = 1500ms;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") == "Bearer new-token") {
        res.set_content(feed_body(2), "application/json");
        return;
      }
      ++rejected;
      res.status = 401;
      GetParam().body(res);
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      ++link_starts;
      res.set_content(R"({"code": "C1", "secret": "s", "approval_secret": "a", "expires_in": 600})",
                      "application/json");
    });
    s.Get("/api/overlay/link/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status": "linked", "token": "new-token"})", "application/json");
    });
  });
  const std::string feed_url = server.url("/api/overlay/me");
  ASSERT_TRUE(save_stored_token(feed_url, "old-token"));
  PollerTiming timing = fast_timing();
  timing.request_timeout = timeout;
  const SharedHandle cell = make_shared_state();
  FullRecorder recorder(*cell);
  {
    std::jthread poller([&](std::stop_token stop) {
      run_poller(*cell, poller_setup(feed_url, std::nullopt, false), timing, stop);
    });
    ASSERT_TRUE(wait_until([&] { return feed_of(snapshot(*cell)) == read_feed(feed_body(2)).value(); }))
        << rejected << " rejections, " << link_starts << " link starts";
  }
  EXPECT_EQ(rejected, 1);  // not retried with the rejected token
  EXPECT_EQ(link_starts, 1);
  for (const SharedState& s : recorder.all()) EXPECT_FALSE(state_is<Error>(s));
  EXPECT_EQ(load_stored_token(feed_url), "new-token");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnauthorizedWithBrokenBody,
    ::testing::Values(
        UnreadableUnauthorized{"cut", [](httplib::Response& res) { cut_body(res); }},
        UnreadableUnauthorized{"slow", [](httplib::Response& res) { slow_body(res, 2100ms); }},
        UnreadableUnauthorized{"huge", [](httplib::Response& res) { huge_body(res); }}),
    [](const auto& info) { return std::string(info.param.name); });

// While the poller is inside a request that the service holds open, frames
// run and copy the shared state: the mutex is never held across a request.
// The check is not about speed: the service releases the request only after
// the frames are done, so a frame that waited for the mutex could not finish
// before the request did.
struct StallCase {
  const char* name;
  const char* stalled_path;
  bool with_token;
};

class FrameDuringRequest : public ::testing::TestWithParam<StallCase> {};

TEST_P(FrameDuringRequest, FramesRunWhileTheServiceHoldsTheRequest) {
  const StallCase& c = GetParam();
  TempAppData appdata;
  FakeBrowser browser;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> inside{false};
  std::atomic<bool> left{false};
  auto answer = [&](const std::string& path, httplib::Response& res, const std::string& body) {
    if (path == c.stalled_path && !left) {
      inside = true;
      released.wait_for(20s);  // the cap only matters when the check fails
      left = true;
    }
    res.set_content(body, "application/json");
  };
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      answer(req.path, res, feed_body(1));
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request& req, httplib::Response& res) {
      answer(req.path, res, R"({"code": "C", "secret": "s", "approval_secret": "a", "expires_in": 600})");
    });
    s.Get("/api/overlay/link/status", [&](const httplib::Request& req, httplib::Response& res) {
      answer(req.path, res, R"({"status": "pending"})");
    });
  });
  PollerTiming timing = fast_timing();
  timing.request_timeout = 30s;
  std::optional<std::string> token;
  if (c.with_token) token = "tok";
  PollerRun run({.feed_url = server.url("/api/overlay/me"), .token = token}, timing);
  ASSERT_TRUE(wait_until([&] { return inside.load(); }));
  const SharedState before = run.state();

  {
    HeadlessImGui imgui;
    App app;
    app.shared = run.cell;
    app.modes.overlay = false;
    app.modes.interactive = true;
    WindowSignals signals;
    for (int i = 0; i < 20; ++i) {
      imgui.frame([&] {  // windowed mode: no game lookup, nothing pushed
        const FrameDecision decision = decide_frame(app, take_frame_input(signals, Clock::now()), std::nullopt);
        carry_out_frame(app, draw_frame(app, decision, std::nullopt));
      });
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(left) << "a frame waited until the request had ended";
  EXPECT_EQ(run.state().connection, before.connection);
  release.set_value();
  EXPECT_TRUE(wait_until([&] { return left.load(); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameDuringRequest,
                         ::testing::Values(StallCase{"feed", "/api/overlay/me", true},
                                           StallCase{"link_start", "/api/overlay/link/start", false},
                                           StallCase{"link_status", "/api/overlay/link/status", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
