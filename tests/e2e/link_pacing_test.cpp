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
#include "support/test_windows.hpp"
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
    const FakeBrowser& browser = *browsers.emplace_back(std::make_unique<FakeBrowser>());
    servers.push_back(std::make_unique<LocalHttpServer>([&](httplib::Server& s) {
      s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
        ++seen.starts;
        res.set_content(scenario.start_body, "application/json");
      });
      // The code is approved (or expires) once the page was opened, as a
      // player's approval comes: the browser opens only once the window shows,
      // which on a busy machine may be after the first status poll.
      s.Get("/api/overlay/link/status", [&](const httplib::Request&, httplib::Response& res) {
        const bool opened = !browser.lines().empty();
        res.set_content(opened ? scenario.status_body : R"({"status": "pending"})", "application/json");
      });
      s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
        ++seen.feeds;
        res.status = scenario.feed_status;
        res.set_content(R"({"ok": true})", "application/json");
      });
    }));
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

// The browser opens by itself at most once in ten minutes for the user,
// however often the overlay starts (the watcher starts it again after every
// crash and for every new game window): the last opening is kept in the
// runtime folder. A run whose window never showed opens none, and a first
// link start that fails does not use the opening up.
TEST(LinkPacing, TheBrowserOpensOnceInTenMinutesForAllRunsOfTheUser) {
  REQUIRE_X11_DISPLAY();
  std::atomic<int> starts{0};
  std::atomic<bool> fail_next_start{false};
  // Never approves; its first link start fails.
  LocalHttpServer service([&](httplib::Server& s) {
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      ++starts;
      if (fail_next_start.exchange(false)) {
        res.status = 404;
        return;
      }
      res.set_content(pair_start, "application/json");
    });
    s.Get("/api/overlay/link/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status": "pending"})", "application/json");
    });
  });
  FakeBrowser browser;
  TempDir runtime;
  TempDir data;
  RunOptions options{.timeout = std::chrono::seconds(40)};
  options.env["XDG_RUNTIME_DIR"] = runtime.path.string();
  options.env["APPDATA"] = data.path.string();
  options.env["OVERLAY_ME_URL"] = service.url("/api/overlay/me");
  options.env["OVERLAY_TOKEN"] = std::nullopt;
  const auto run = [&](const std::vector<std::string>& args) {
    options.args = args;
    return run_binary(options);
  };

  {
    // An X server without GLX: the start fails before a window shows.
    BareXServer no_glx("1280x1024x24", {"-extension", "GLX"});
    options.env["DISPLAY"] = no_glx.display;
    const RunResult failed = run({"--windowed"});
    EXPECT_EQ(failed.status, 1) << failed.err;
    options.env["DISPLAY"] = std::getenv("DISPLAY");
  }
  EXPECT_EQ(browser.lines().size(), 0u) << "a run whose window never showed opened the browser";

  // The first start fails (404); the next one, 5 s on, opens the browser.
  starts = 0;
  fail_next_start = true;
  const RunResult first = run({"--windowed", "--auto-close-ms", "8500"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(starts, 2);
  ASSERT_EQ(browser.lines().size(), 1u) << "a failed first link start used the opening up";

  // Runs started again soon after: each asks for a code, none opens the browser.
  for (int restart = 0; restart < 2; ++restart) {
    starts = 0;
    const RunResult again = run({"--windowed", "--auto-close-ms", "4000"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(starts, 1);
  }
  EXPECT_EQ(browser.lines().size(), 1u) << "a restarted overlay opened the browser again";

  // Ten minutes after the opening the record holds: the next run opens it.
  const auto record = runtime.path / "the-tarnwick-overlay-browser-opened";
  const auto opened_at = std::stoll(file_text(record));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(now - opened_at, 60);
  write_file(record, std::to_string(now - 601));
  const RunResult later = run({"--windowed", "--auto-close-ms", "4000"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(browser.lines().size(), 2u);
}

}  // namespace
