// The real binary against a link service that gives the user no chance to
// approve: the overlay paces its attempts (at least 5 s apart, growing) and
// opens the browser only for the run's first attempt. Before, each of these
// services drew dozens of attempts and browser starts a second.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_browser.hpp"
#include "support/http_server.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr const char* pair_start =
    R"({"code": "AB12", "secret": "s", "approval_secret": "a", "expires_in": 600})";

// One faulty service and what it saw.
struct Scenario {
  const char* name;
  const char* start_body;   // link start answer
  const char* status_body;  // link status answer
  int feed_status;          // the feed's answer to every token
  int most_starts;
  int browser_starts;
};

struct Counts {
  std::atomic<int> starts{0};
  std::atomic<int> feeds{0};
};

TEST(LinkPacing, MisbehavingServicesDrawNoStormOfAttemptsOrBrowsers) {
  REQUIRE_X11_DISPLAY();
  const Scenario scenarios[] = {
      // A lifetime of 0 is a bad pairing response: the browser never opens.
      {"expires_in 0", R"({"code": "AB12", "secret": "s", "approval_secret": "a", "expires_in": 0})",
       R"({"status": "pending"})", 200, 2, 0},
      {"expired at the first poll", pair_start, R"({"error": "expired"})", 200, 2, 1},
      {"fresh token refused", pair_start, R"({"status": "linked", "token": "t"})", 401, 2, 1},
  };
  // All three at once: the pacing is in seconds of real time.
  std::vector<std::unique_ptr<Counts>> counts;
  std::vector<std::unique_ptr<LocalHttpServer>> servers;
  std::vector<std::unique_ptr<FakeBrowser>> browsers;
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<Running> runs;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const Scenario& scenario : scenarios) {
    Counts& seen = *counts.emplace_back(std::make_unique<Counts>());
    servers.push_back(std::make_unique<LocalHttpServer>([&](httplib::Server& s) {
      s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
        ++seen.starts;
        res.set_content(scenario.start_body, "application/json");
      });
      s.Get("/api/overlay/link/status", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(scenario.status_body, "application/json");
      });
      s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
        ++seen.feeds;
        res.status = scenario.feed_status;
        res.set_content(R"({"ok": true})", "application/json");
      });
    }));
    browsers.push_back(std::make_unique<FakeBrowser>());
    const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
    RunOptions options{.args = {"--windowed", "--auto-close-ms", "6000"}};
    options.env["XDG_RUNTIME_DIR"] = dir.path.string();
    options.env["APPDATA"] = (dir.path / "appdata").string();
    options.env["OVERLAY_ME_URL"] = servers.back()->url("/api/overlay/me");
    options.env["OVERLAY_TOKEN"] = std::nullopt;
    options.env["PATH"] = browsers.back()->dir.path.string() + ":" + path;
    runs.push_back(start_binary(options));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const RunResult result = wait_binary(runs[i], std::chrono::seconds(60));
    const Scenario& scenario = scenarios[i];
    EXPECT_EQ(result.status, 0) << scenario.name << ": " << result.err;
    // One attempt at once, at most one more within the 6 s.
    EXPECT_GE(counts[i]->starts, 1) << scenario.name;
    EXPECT_LE(counts[i]->starts, scenario.most_starts) << scenario.name;
    EXPECT_EQ(browsers[i]->lines().size(), static_cast<std::size_t>(scenario.browser_starts))
        << scenario.name;
    if (scenario.feed_status == 401) {
      // Each refused token was written and deleted once: no more than the attempts.
      EXPECT_LE(counts[i]->feeds, counts[i]->starts.load()) << scenario.name;
    }
  }
  while (!browsers.empty()) browsers.pop_back();  // each puts back the PATH it found
}

}  // namespace
