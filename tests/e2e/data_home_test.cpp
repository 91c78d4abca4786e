// A desktop without APPDATA: the real overlay links against the development
// service, keeps the token under the XDG data home, and the next start uses
// it without linking again.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/dev_service.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;

// What the service wrote on standard error so far, without waiting for more.
std::string take_available(int fd) {
  std::string text;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DataHome, LinkWithoutAppdataSurvivesARestart) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const auto home = dir.path / "home";
  const auto bin = dir.path / "bin";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  // The browser the link opens: a stand-in that only notes the call.
  write_file(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (dir.path / "opened").string() + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);

  DevService service({"--approve-now"});
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "6000"}, .timeout = 60s};
  options.env["APPDATA"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["HOME"] = home.string();
  options.env["XDG_RUNTIME_DIR"] = dir.path.string();
  options.env["OVERLAY_ME_URL"] = service.base + "/api/overlay/me";
  options.env["OVERLAY_TOKEN"] = std::nullopt;
  const char* path = std::getenv("PATH");
  options.env["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");

  const RunResult first = run_binary(options);
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string first_log = take_available(service.child.running.err_fd);
  EXPECT_EQ(count(first_log, "POST /api/overlay/link/start 200"), 1) << first_log;
  EXPECT_GE(count(first_log, "GET /api/overlay/me 200"), 1) << first_log;

  const auto auth = home / ".local/share/The Tarnwick/Overlay/overlay-auth.json";
  ASSERT_TRUE(std::filesystem::exists(auth)) << first_log;
  struct stat st {};
  ASSERT_EQ(stat(auth.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string stored = file_text(auth);
  EXPECT_NE(stored.find(options.env["OVERLAY_ME_URL"].value()), std::string::npos) << stored;

  options.args = {"--windowed", "--auto-close-ms", "4000"};
  const RunResult second = run_binary(options);
  EXPECT_EQ(second.status, 0) << second.err;
  const std::string second_log = take_available(service.child.running.err_fd);
  // The stored token serves the feed at once: no pairing, no browser.
  EXPECT_EQ(count(second_log, "/api/overlay/link/"), 0) << second_log;
  EXPECT_GE(count(second_log, "GET /api/overlay/me 200"), 1) << second_log;
  EXPECT_EQ(count(second_log, "GET /api/overlay/me 401"), 0) << second_log;
  EXPECT_EQ(count(file_text(dir.path / "opened"), "\n"), 1);
  EXPECT_EQ(file_text(auth), stored);
}

}  // namespace
