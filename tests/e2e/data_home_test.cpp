// A desktop without APPDATA: the real overlay links against the development
// service, keeps the token under the XDG data home, and the next start uses
// it without linking again.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "support/child_guard.hpp"
#include "support/dev_service.hpp"
#include "support/fake_browser.hpp"
#include "support/http_server.hpp"
#include "support/other_user.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DataHome, LinkWithoutAppdataSurvivesARestart) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const auto home = dir.path / "home";
  std::filesystem::create_directories(home);
  // The code is approved on its page only, as a player approves it.
  DevService service({"--approve-after", "1000000"});
  const FakeBrowser browser(FakeBrowser::Pages::Opened, service.base);
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "120000"}, .timeout = 60s};
  options.env["APPDATA"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["HOME"] = home.string();
  options.env["XDG_RUNTIME_DIR"] = dir.path.string();
  options.env["OVERLAY_ME_URL"] = service.base + "/api/overlay/me";
  options.env["OVERLAY_TOKEN"] = std::nullopt;

  // Runs the overlay until the service has answered a feed request of this
  // run, then ends it as the desktop does; returns what the service logged meanwhile.
  const auto run_until_fed = [&](const char* which) {
    const std::size_t from = service.log.size();
    ChildGuard overlay(start_binary(options));
    const bool fed = wait_until(
        [&] {
          service.saw("");
          return service.log.find("GET /api/overlay/me 200", from) != std::string::npos;
        },
        60s);
    ::kill(overlay.pid(), SIGTERM);
    const RunResult end = overlay.wait(30s);
    EXPECT_TRUE(fed) << which << " run was never fed: " << service.log.substr(from) << end.err;
    EXPECT_EQ(end.status, 0) << which << " run: " << end.err;
    service.saw("");
    return service.log.substr(from);
  };

  const std::string first_log = run_until_fed("the first");
  EXPECT_EQ(count(first_log, "POST /api/overlay/link/start 200"), 1) << first_log;
  EXPECT_EQ(browser.lines().size(), 1u);

  const auto auth = home / ".local/share/The Tarnwick/Overlay/overlay-auth.json";
  ASSERT_TRUE(std::filesystem::exists(auth)) << first_log;
  struct stat st {};
  ASSERT_EQ(stat(auth.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string stored = file_text(auth);
  EXPECT_NE(stored.find(options.env["OVERLAY_ME_URL"].value()), std::string::npos) << stored;

  const std::string second_log = run_until_fed("the second");
  // The stored token serves the feed at once: no pairing, no browser.
  EXPECT_EQ(count(second_log, "/api/overlay/link/"), 0) << second_log;
  EXPECT_EQ(count(second_log, "GET /api/overlay/me 401"), 0) << second_log;
  EXPECT_EQ(browser.lines().size(), 1u) << "the second start opened the browser";
  EXPECT_EQ(file_text(auth), stored);
}

// A data home shared with another user (XDG_DATA_HOME in a common folder):
// a data folder and token that user planted are neither used nor written
// into, with one line saying so. Before, the planted token was sent to the
// service and a new token was written into the other user's folder.
TEST(DataHome, AnotherUsersDataFolderIsRefusedWithALine) {
  REQUIRE_X11_DISPLAY();
  if (!can_make_other_user()) GTEST_SKIP() << "making another user needs root";
  OtherUser planter;
  TempDir shared;
  ::chmod(shared.path.c_str(), 01777);
  const auto folder = shared.path / "The Tarnwick" / "Overlay";
  std::mutex mutex;
  std::vector<std::string> authorizations;
  int link_starts = 0;
  LocalHttpServer service([&](httplib::Server& server) {
    server.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      const std::scoped_lock lock(mutex);
      authorizations.push_back(req.get_header_value("Authorization"));
      res.status = 401;
    });
    server.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      const std::scoped_lock lock(mutex);
      ++link_starts;
      res.set_content(R"({"code": "C1", "secret": "s", "approval_secret": "a", "expires_in": 600})",
                      "application/json");
    });
    server.Get("/api/overlay/link/status", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status": "linked", "token": "ours"})", "application/json");
    });
  });
  const std::string feed_url = service.url("/api/overlay/me");
  const std::string planted = "{\n  \"token\": \"planted\",\n  \"me_url\": \"" + feed_url + "\"\n}\n";
  std::vector<std::string> plant = planter.run_as();
  plant.insert(plant.end(), {"/bin/sh", "-c", "mkdir -p \"$1\" && printf '%s' \"$2\" > \"$1/overlay-auth.json\"",
                             "sh", folder.string(), planted});
  const RunResult made = run_binary({.args = std::vector<std::string>(plant.begin() + 1, plant.end()), .program = plant.front()});
  ASSERT_EQ(made.status, 0) << made.err;

  TempDir runtime;
  FakeBrowser browser;
  const RunResult run = run_binary({.args = {"--windowed", "--auto-close-ms", "3000"},
                                    .env = {{"APPDATA", std::nullopt},
                                            {"XDG_DATA_HOME", shared.path.string()},
                                            {"XDG_RUNTIME_DIR", runtime.path.string()},
                                            {"OVERLAY_ME_URL", feed_url},
                                            {"OVERLAY_TOKEN", std::nullopt}},
                                    .timeout = 30s});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("[data] " + folder.string() + " belongs to another user; the overlay does not use it\n"),
            std::string::npos)
      << run.err;
  const std::scoped_lock lock(mutex);
  EXPECT_EQ(std::count(authorizations.begin(), authorizations.end(), "Bearer planted"), 0)
      << "the planted token was used";
  EXPECT_GE(link_starts, 1);
  EXPECT_EQ(file_text(folder / "overlay-auth.json"), planted) << "our token went into the other user's folder";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace
