#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "service/credentials.hpp"
#include "service/linking.hpp"
#include "service/service_urls.hpp"
#include "service_fixture.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* feed_body = R"({"ok": true, "is_admin": true})";

std::string pair_start(const std::string& code, std::uint64_t expires_in = 600) {
  return nlohmann::json{{"code", code}, {"secret", "s3cr3t-" + code}, {"approval_secret", "ap&" + code},
                        {"expires_in", expires_in}}
      .dump();
}

// A local service for linking: link start hands out the codes in turn (then
// fails), link status answers from `status_answer`, the feed wants `feed_token`.
struct LinkService {
  std::mutex mutex;
  std::vector<std::string> codes;
  std::uint64_t expires_in = 600;
  std::atomic<int> starts{0};
  std::atomic<int> status_polls{0};
  std::vector<std::string> status_targets;
  std::vector<std::string> status_secrets;
  std::vector<std::string> feed_auth;
  std::function<void(const std::string& code, int poll, httplib::Response&)> status_answer;
  // The feed's status for an Authorization header and the feeds it has had before; 200 when unset.
  std::function<int(const std::string& auth, int earlier)> feed_status;
  LocalHttpServer server{[this](httplib::Server& s) {
    s.Post("/api/overlay/link/start", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const int n = starts++;
      if (!req.body.empty() || n >= static_cast<int>(codes.size())) {
        res.status = 500;
        res.set_content("no more codes", "text/plain");
        return;
      }
      res.set_content(pair_start(codes[n], expires_in), "application/json");
    });
    s.Get("/api/overlay/link/status", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      status_targets.push_back(req.target);
      status_secrets.push_back(req.get_header_value("X-Overlay-Link-Secret"));
      status_answer(req.get_param_value("code"), status_polls++, res);
    });
    s.Get("/api/overlay/me", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const std::string auth = req.get_header_value("Authorization");
      const auto earlier = static_cast<int>(std::count(feed_auth.begin(), feed_auth.end(), auth));
      feed_auth.push_back(auth);
      if (feed_status) res.status = feed_status(auth, earlier);
      res.set_content(feed_body, "application/json");
    });
  }};
  std::string feed_url() const { return server.url("/api/overlay/me"); }
  template <class T>
  T locked(const T& value) {
    std::lock_guard lock(mutex);
    return value;
  }
};

std::vector<std::uint64_t> seconds_left_of(const std::vector<ConnectionState>& states) {
  std::vector<std::uint64_t> out;
  for (const auto& s : states) {
    if (const auto* p = std::get_if<Pairing>(&s)) out.push_back(p->seconds_left);
  }
  return out;
}

TEST(Linking, FullFlowSavesTheTokenPrivatelyAndUsesIt) {
  TempAppData appdata;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"AB 12"};
  service.status_answer = [](const std::string&, int poll, httplib::Response& res) {
    res.set_content(poll < 2 ? R"({"status": "pending", "expires_in": 590})"
                             : R"({"status": "linked", "token": "tok-\"new\\"})",
                    "application/json");
  };
  PollerRun run({.feed_url = service.feed_url()});
  ASSERT_TRUE(wait_until([&] { return run.recorded<Connected>(); }));

  const std::string page = std::string(OVERLAY_WEB_ORIGIN) + "/account/overlay?code=AB 12&approval=ap&AB 12";
  ASSERT_TRUE(wait_until([&] { return browser.lines().size() == 1; }));
  EXPECT_EQ(browser.lines().at(0), "1|" + page);  // one argument, unescaped

  EXPECT_EQ(service.status_polls, 3);
  for (const auto& target : service.locked(service.status_targets)) {
    EXPECT_EQ(target, "/api/overlay/link/status?code=AB%2012");
  }
  for (const auto& secret : service.locked(service.status_secrets)) EXPECT_EQ(secret, "s3cr3t-AB 12");
  const auto feed_auth = service.locked(service.feed_auth);
  ASSERT_FALSE(feed_auth.empty());
  EXPECT_EQ(feed_auth.front(), "Bearer tok-\"new\\");

  const auto states = run.recorder->all();
  ASSERT_GE(states.size(), 5u);
  EXPECT_EQ(states[0], ConnectionState(Connecting{}));
  EXPECT_EQ(states[1], ConnectionState(Pairing{
                           .code = "AB 12", .approval_url = page, .seconds_left = 600, .page_opened = true}));
  EXPECT_EQ(seconds_left_of(states).size(), 3u);  // one Pairing per poll cycle

  struct stat info {};
  ASSERT_EQ(stat(appdata.auth_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(file_text(appdata.auth_file()),
            "{\n  \"token\": \"tok-\\\"new\\\\\",\n  \"me_url\": \"" + service.feed_url() + "\"\n}\n");
  EXPECT_EQ(load_stored_token(service.feed_url()), "tok-\"new\\");
  // Only the credentials file: no temporary file left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(appdata.auth_file().parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

// A code the service calls expired at once gave the user no chance: a new
// attempt follows, and the browser, opened for the run's first attempt, is
// not opened again (the link screen shows the new code and its button).
TEST(Linking, ExpiredCodeStartsANewAttemptWithoutReopeningTheBrowser) {
  TempAppData appdata;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1", "C2"};
  service.status_answer = [](const std::string& code, int, httplib::Response& res) {
    res.set_content(code == "C1" ? R"({"status": "pending", "error": "expired"})"
                                 : R"({"status": "linked", "token": "t2", "error": "expired"})",
                    "application/json");
  };
  PollerRun run({.feed_url = service.feed_url()});
  ASSERT_TRUE(wait_until([&] { return run.recorded<Connected>(); }));
  EXPECT_EQ(service.starts, 2);
  EXPECT_EQ(service.status_polls, 2);
  // The stand-in browser is a process of its own: its line may come after the link.
  ASSERT_TRUE(wait_until([&] { return !browser.lines().empty(); }));
  ASSERT_EQ(browser.lines().size(), 1u);
  EXPECT_EQ(browser.lines()[0], "1|" OVERLAY_WEB_ORIGIN "/account/overlay?code=C1&approval=ap&C1");
  const auto states = run.recorder->all();
  std::vector<std::size_t> kinds;
  for (const auto& s : states) {
    if (kinds.empty() || kinds.back() != s.index()) kinds.push_back(s.index());
  }
  // Connecting, Pairing(C1), Connecting, Pairing(C2), Connected ...
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ(std::vector<std::size_t>(kinds.begin(), kinds.begin() + 5),
            (std::vector<std::size_t>{0, 1, 0, 1, 2}));
  EXPECT_EQ(service.locked(service.feed_auth).front(), "Bearer t2");
}

// A token refused as soon as it is issued gave the user no chance: the next
// attempt waits longer and leaves the browser alone. A token that had worked
// and is then refused needs the user: the browser opens again.
TEST(Linking, BrowserReopensOnlyAfterATokenThatHadWorkedIsRefused) {
  TempAppData appdata;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1", "C2", "C3"};
  service.status_answer = [](const std::string& code, int, httplib::Response& res) {
    res.set_content(nlohmann::json{{"status", "linked"}, {"token", "t-" + code}}.dump(), "application/json");
  };
  service.feed_status = [](const std::string& auth, int earlier) {
    if (auth == "Bearer t-C1") return 401;                 // refused at once
    if (auth == "Bearer t-C2") return earlier < 2 ? 200 : 401;  // worked, then refused
    return 200;
  };
  PollerTiming timing = fast_timing();
  timing.browser_interval = 0ms;
  PollerRun run({.feed_url = service.feed_url()}, timing);
  ASSERT_TRUE(wait_until([&] {
    const auto auth = service.locked(service.feed_auth);
    return std::count(auth.begin(), auth.end(), "Bearer t-C3") > 0;
  }));
  EXPECT_EQ(service.starts, 3);
  ASSERT_TRUE(wait_until([&] { return browser.lines().size() == 2; }));
  EXPECT_EQ(browser.lines()[0], "1|" OVERLAY_WEB_ORIGIN "/account/overlay?code=C1&approval=ap&C1");
  EXPECT_EQ(browser.lines()[1], "1|" OVERLAY_WEB_ORIGIN "/account/overlay?code=C3&approval=ap&C3");
}

TEST(Linking, CountdownFollowsTheClockAndEndsWithoutAnotherPoll) {
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1"};
  service.expires_in = 40;
  std::atomic<int> clock_seconds{0};
  service.status_answer = [&](const std::string&, int, httplib::Response& res) {
    clock_seconds += 16;  // every status poll takes "16 seconds"
    res.set_content(R"({"status": "Linked", "token": "wrong case"})", "application/json");
  };
  PollerTiming timing = fast_timing();
  const auto origin = std::chrono::steady_clock::now();
  timing.now = [&] { return origin + std::chrono::seconds(clock_seconds.load()); };
  PollerRun run({.feed_url = service.feed_url()}, timing);
  ASSERT_TRUE(wait_until([&] { return service.starts >= 2; }));
  EXPECT_EQ(service.status_polls, 3);
  const auto left = seconds_left_of(run.recorder->all());
  EXPECT_EQ(left, (std::vector<std::uint64_t>{40, 24, 8, 0}));
}

TEST(Linking, StatusPollFailuresChangeNothing) {
  TempAppData appdata;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1"};
  service.status_answer = [](const std::string&, int poll, httplib::Response& res) {
    switch (poll) {
      case 0: res.status = 404; break;
      case 1: res.status = 500; res.set_content(R"({"status": "linked", "token": "no"})", "application/json"); break;
      case 2: res.set_content("not json", "text/plain"); break;
      case 3: res.set_content(R"({"status": "linked", "token": 5})", "application/json"); break;
      case 4: res.set_content(R"({"status": "linked"})", "application/json"); break;
      case 5: res.set_content(R"({"error": "Expired"})", "application/json"); break;
      // A token that could never be sent is a bad answer, not a link.
      case 6: res.set_content(R"({"status": "linked", "token": "line\nbreak"})", "application/json"); break;
      case 7: res.set_content(R"({"status": "linked", "token": "del\u007f"})", "application/json"); break;
      default: res.set_content(R"({"status": "linked", "token": "yes"})", "application/json");
    }
  };
  PollerRun run({.feed_url = service.feed_url()});
  ASSERT_TRUE(wait_until([&] { return run.recorded<Connected>(); }));
  EXPECT_EQ(service.starts, 1);
  EXPECT_EQ(service.status_polls, 9);
  EXPECT_EQ(load_stored_token(service.feed_url()), "yes");
  EXPECT_EQ(service.locked(service.feed_auth).front(), "Bearer yes");
  for (const auto& s : run.recorder->all()) EXPECT_FALSE(std::holds_alternative<Error>(s));
}

// Answers other than the feed are a few hundred bytes; 64 KiB is the most taken.
const std::string oversized_start = std::string(64 * 1024 + 1, ' ') + "{}";

struct StartFailure {
  const char* name;
  int status;
  const char* body;
  const char* expected;
};

class LinkStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(LinkStartFailure, ShowsTheErrorAndRetries) {
  const StartFailure& c = GetParam();
  std::atomic<int> starts{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      ++starts;
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
  });
  PollerRun run({.feed_url = server.url("/api/overlay/me")});
  ASSERT_TRUE(wait_until([&] { return starts >= 3; }));
  const auto states = run.recorder->all();
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[0], ConnectionState(Connecting{}));
  EXPECT_EQ(states[1], ConnectionState(Error{c.expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStartFailure,
    ::testing::Values(
        StartFailure{"server_error", 502, "bad gateway", "HTTP 502: bad gateway"},
        StartFailure{"missing_secret", 200, R"({"code": "c", "approval_secret": "a", "expires_in": 5})",
                     "bad pairing response: missing field \"secret\" at line 1, column 54"},
        StartFailure{"over_64_KiB", 200, oversized_start.c_str(),
                     "response body too large (over 64 KiB)"},
        StartFailure{"code_with_line_break", 200,
                     R"({"code": "c\r\n", "secret": "s", "approval_secret": "a", "expires_in": 600})",
                     "bad pairing response: \"code\" holds a control character"}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy service's Retry-After holds the next link start back as it holds
// the next feed poll, not the usual short pause between attempts.
TEST(Linking, BusyLinkStartWaitsForRetryAfter) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> starts;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      starts.push_back(std::chrono::steady_clock::now());
      res.status = starts.size() == 1 ? 429 : 500;
      if (starts.size() == 1) res.set_header("Retry-After", "1");
      res.set_content("busy", "text/plain");
    });
  });
  // Without the random part the pause is exactly what the service asked for,
  // counted from its answer: no start comes sooner.
  PollerTiming timing = fast_timing();
  timing.jitter = [] { return 0.0; };
  PollerRun run({.feed_url = server.url("/api/overlay/me")}, timing);
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return starts.size() >= 3;
  }));
  std::lock_guard lock(mutex);
  EXPECT_GE(starts[1] - starts[0], std::chrono::seconds(1));
  EXPECT_LT(starts[2] - starts[1], std::chrono::milliseconds(900));  // no Retry-After: the usual pause
}

// An opening held back because another run opened the browser lately is
// put off, not dropped: once ten minutes have passed since that opening, and
// the player still has not approved, the browser opens the page of the code
// shown then. Until it has, the link screen is told no page was opened.
TEST(Linking, BrowserHeldBackByAnotherRunOpensTheCurrentCodeOnceTheIntervalHasPassed) {
  TempAppData appdata;
  TempDir runtime;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1", "C2"};
  service.status_answer = [](const std::string& code, int, httplib::Response& res) {
    res.set_content(code == "C1" ? R"({"error": "expired"})" : R"({"status": "pending"})", "application/json");
  };
  const auto record = runtime.path / "the-tarnwick-overlay-browser-opened";
  const auto seconds_now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  write_file(record, std::to_string(seconds_now() - 60));  // another run, a minute ago
  PollerRun run({.feed_url = service.feed_url(), .browser_record = record});
  const auto pairings = [&](const std::string& code) {
    std::vector<Pairing> found;
    for (const auto& s : run.recorder->all()) {
      if (const auto* p = std::get_if<Pairing>(&s); p && p->code == code) found.push_back(*p);
    }
    return found;
  };
  // The first code expired; the second is shown, polled, and not opened.
  ASSERT_TRUE(wait_until([&] { return pairings("C2").size() >= 3; }));
  EXPECT_TRUE(browser.lines().empty());
  for (const std::string code : {"C1", "C2"}) {
    for (const Pairing& p : pairings(code)) EXPECT_FALSE(p.page_opened) << code;
  }
  // Ten minutes on (the record moved back), the player has still not approved.
  write_file(record, std::to_string(seconds_now() - 601));
  ASSERT_TRUE(wait_until([&] { return browser.lines().size() == 1; }));
  EXPECT_EQ(browser.lines()[0], "1|" OVERLAY_WEB_ORIGIN "/account/overlay?code=C2&approval=ap&C2");
  ASSERT_TRUE(wait_until([&] { return pairings("C2").back().page_opened; }));
  EXPECT_GE(std::stoll(file_text(record)), seconds_now() - 60) << "the opening was not recorded";
  EXPECT_EQ(service.starts, 2);
}

TEST(Linking, SaveFailureIsShownButTheTokenIsUsed) {
  NoDataDirectory no_data_directory;
  FakeBrowser browser;
  LinkService service;
  service.codes = {"C1"};
  service.status_answer = [](const std::string&, int, httplib::Response& res) {
    res.set_content(R"({"status": "linked", "token": "kept"})", "application/json");
  };
  PollerRun run({.feed_url = service.feed_url()});
  ASSERT_TRUE(wait_until([&] { return run.recorded<Connected>(); }));
  const auto states = run.recorder->all();
  EXPECT_NE(std::find(states.begin(), states.end(),
                      ConnectionState(Error{"linked, but could not save token: APPDATA is unavailable"})),
            states.end());
  EXPECT_EQ(service.locked(service.feed_auth).front(), "Bearer kept");
}

}  // namespace
