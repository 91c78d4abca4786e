// The real binary against a faulty local service, with a recognisable access
// token in OVERLAY_TOKEN: whatever the service answers (even error bodies that
// echo the token back), nothing of the token reaches standard output, standard
// error or the data directory.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "support/fake_browser.hpp"
#include "support/http_server.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr const char* canary = "tk-Q7vR2mX9pL4wZ8nB-canary";

// Any 8 bytes of the token in text.
std::optional<std::string> piece_of_token_in(const std::string& text) {
  const std::string token = canary;
  for (std::size_t i = 0; i + 8 <= token.size(); ++i) {
    if (text.find(token.substr(i, 8)) != std::string::npos) return token.substr(i, 8);
  }
  return std::nullopt;
}

TEST(TokenPrivacy, NothingOfTheTokenReachesTheOutputWhateverTheServiceAnswers) {
  REQUIRE_X11_DISPLAY();
  std::mutex mutex;
  std::vector<std::string> auth;
  std::atomic<int> link_starts{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request& req, httplib::Response& res) {
      const std::string header = req.get_header_value("Authorization");
      std::size_t n = 0;
      {
        std::lock_guard lock(mutex);
        auth.push_back(header);
        n = auth.size();
      }
      if (n == 1) {
        res.status = 500;
        res.set_content("rejected " + header, "text/plain");  // echoes the token
      } else if (n == 2) {
        res.set_content("<p>" + header + "</p>", "text/html");  // not JSON, with the token
      } else if (n == 3) {
        res.set_content_provider(500, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write("{\"me\"", 5);
          return false;  // cut mid-way
        });
      } else {
        res.status = 401;
        res.set_content("bad token " + header, "text/plain");
      }
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      ++link_starts;
      res.status = 503;
      res.set_content("later", "text/plain");
    });
  });

  TempDir dir;
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "7000"}, .timeout = std::chrono::seconds(60)};
  options.env["XDG_RUNTIME_DIR"] = dir.path.string();
  options.env["APPDATA"] = (dir.path / "appdata").string();
  options.env["OVERLAY_ME_URL"] = server.url("/api/overlay/me");
  options.env["OVERLAY_TOKEN"] = canary;
  const RunResult result = run_binary(options);
  EXPECT_EQ(result.status, 0) << result.err;

  // The token was in use: every feed request carried it.
  {
    std::lock_guard lock(mutex);
    EXPECT_GE(auth.size(), 3u);
    for (const auto& header : auth) EXPECT_EQ(header, std::string("Bearer ") + canary);
  }
  EXPECT_EQ(piece_of_token_in(result.out), std::nullopt) << result.out;
  EXPECT_EQ(piece_of_token_in(result.err), std::nullopt) << result.err;
  // An OVERLAY_TOKEN is never written down.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(piece_of_token_in(file_text(entry.path())), std::nullopt) << entry.path();
    }
  }
}

// The browser that xdg-open starts may run for days: it gets neither the
// overlay's connection to the service (nor curl's internal sockets) nor
// OVERLAY_TOKEN. The token in the environment is refused, so the overlay links
// and opens the approval page while its service connection is open.
TEST(TokenPrivacy, TheBrowserInheritsNoDescriptorsAndNoToken) {
  REQUIRE_X11_DISPLAY();
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content("{}", "application/json");
    });
    s.Post("/api/overlay/link/start", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"code":"AB12","secret":"s","approval_secret":"a","expires_in":600})",
                      "application/json");
    });
    s.Get("/api/overlay/link/status", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status":"pending"})", "application/json");
    });
  });
  FakeBrowser browser;
  TempDir dir;
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "20000"}};
  options.env["XDG_RUNTIME_DIR"] = dir.path.string();
  options.env["APPDATA"] = (dir.path / "appdata").string();
  options.env["OVERLAY_ME_URL"] = server.url("/api/overlay/me");
  options.env["OVERLAY_TOKEN"] = canary;
  Running running = start_binary(options);
  const bool opened = wait_until([&] { return !browser.lines().empty(); });
  kill(running.pid, SIGKILL);
  wait_binary(running, std::chrono::seconds(10));
  ASSERT_TRUE(opened);
  ASSERT_EQ(browser.inherited().size(), browser.lines().size());
  EXPECT_EQ(browser.inherited()[0], "fds: token:");
}

}  // namespace
