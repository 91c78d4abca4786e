/*
 * Serves release manifests from a local server and compares the whole output of the update check
 * with the expected text. check() collects that output through a temporary file, and one route
 * answers with whichever table entry the test has made current. Silence is expected for an equal
 * or older version, an unusable answer and a service that cannot be reached.
 */
#include <cstdio>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "service/update_check.hpp"
#include "service_fixture.hpp"
#include "support/http_server.hpp"

namespace {

// The 0.3.0 in this text must match the version that check() passes as the installed one.
const std::string newer_lines =
    "[update] The Tarnwick Overlay {} is available (you have 0.3.0).\n"
    "[update] Update with:\n"
    "[update]   curl -L -o the-tarnwick-overlay.sh " OVERLAY_WEB_ORIGIN "/downloads/overlay/installer/linux\n"
    "[update]   sh the-tarnwick-overlay.sh\n";

std::string with_version(const std::string& version) {
  std::string text = newer_lines;
  // Replaces the two characters of the only {} placeholder with the version.
  text.replace(text.find("{}"), 2, version);
  return text;
}

std::string no_linux(const std::string& version) {
  return "[update] " + version + " is out, but this release has no Linux build yet.\n";
}

struct ManifestCase {
  int status;
  std::string body;
  std::string expected;  // the whole output
};

// Runs the check with its output in a temporary file.
std::string check(const std::string& url) {
  std::FILE* out = std::tmpfile();
  // The thread is joined before the file is read, so the output is complete by then.
  on_own_thread([&] {
    report_update_if_newer("0.3.0", url, out);
  });
  // Besides going back to the start, this is the repositioning C requires between writing to a
  // stream and reading from it.
  std::rewind(out);
  std::string text;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  std::fclose(out);
  return text;
}

TEST(UpdateCheck, PrintsOnlyForANewerParsableVersion) {
  const std::string installer = R"(, "linux_installer_filename": "the-tarnwick-overlay.sh")";
  // Against 0.3.0, the version 0.3.0+build.5 counts as newer, while 0.3.0-rc.1 counts as older.
  // Two-part versions, a leading v or space, and text after the closing brace give no output. A
  // file name that is absent, null or a number gives the line about the absent Linux build.
  const ManifestCase cases[] = {
      {200, R"({"version": "0.3.0")" + installer + "}", ""},
      {200, R"({"version": "0.2.9")" + installer + "}", ""},
      {200, R"({"version": "0.3.1")" + installer + "}", with_version("0.3.1")},
      {200, R"({"version": "0.3.0+build.5")" + installer + "}", with_version("0.3.0+build.5")},
      {200, R"({"version": "0.3.1-rc.1")" + installer + ", \"extra\": [1]}", with_version("0.3.1-rc.1")},
      {200, R"({"version": "0.3.0-rc.1")" + installer + "}", ""},
      {200, R"({"version": "0.4")" + installer + "}", ""},
      {200, R"({"version": "v0.3.1")" + installer + "}", ""},
      {200, R"({"version": " 0.3.1")" + installer + "}", ""},
      {200, R"({"version": "0.3.1"})", no_linux("0.3.1")},
      {200, R"({"version": "0.3.1", "linux_installer_filename": null})", no_linux("0.3.1")},
      {200, R"({"version": "0.3.1", "linux_installer_filename": 5})", no_linux("0.3.1")},
      {200, R"({"version": "1.0.0", "version": "1.0.0"})", no_linux("1.0.0")},
      {404, R"({"version": "0.3.1")" + installer + "}", ""},
      {200, "not json", ""},
      {200, R"(["0.3.1"])", ""},
      {200, R"({"version": 1})", ""},
      {200, R"({"Version": "0.3.1"})", ""},
      {200, R"({"version": "0.3.1"} x)", ""},
  };
  std::mutex mutex;
  // Null until the loop sets it, which happens before each request, so the handler finds a case to
  // read.
  const ManifestCase* current = nullptr;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/releases/stable.json", [&](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.status = current->status;
      res.set_content(current->body, "application/json");
    });
  });
  for (const auto& c : cases) {
    {
      // Released before check() runs: the handler takes the same mutex, and holding it here would
      // block the answer that check() waits for.
      std::lock_guard lock(mutex);
      current = &c;
    }
    EXPECT_EQ(check(server.url("/api/overlay/releases/stable.json")), c.expected) << c.status << " " << c.body;
  }
}

TEST(UpdateCheck, SilentWithoutAService) {
  int port = 0;
  {
    // Started only to obtain a port; the server is gone at the end of the block, so the check
    // meets a port without a listener.
    LocalHttpServer gone([](httplib::Server&) {});
    port = gone.port;
  }
  EXPECT_EQ(check("http://127.0.0.1:" + std::to_string(port) + "/api/overlay/releases/stable.json"), "");
}

}  // namespace
