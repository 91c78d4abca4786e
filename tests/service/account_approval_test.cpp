/*
 * Checks that approving an account hands the URL to xdg-open as one untouched argument, and that a
 * missing program comes back as an error text. The lines of FakeBrowser show what was started, and
 * zombie_children scans /proc to show that the ended child was reaped.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "service/account_approval.hpp"
#include "service_fixture.hpp"

namespace {

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself hold spaces or a ')', so the fields are read
    // after the last one: "12 (a) b) Z 7" leaves "Z 7".
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && ppid == getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

TEST(AccountApproval, StartsXdgOpenWithTheUrlAsItsOnlyArgument) {
  FakeBrowser browser;
  // A shell on the way would split this URL or create the file "pwned".
  const std::string url = "https://h/account/overlay?code=A B&approval=$(touch pwned);x 'y' `z`";
  ASSERT_TRUE(open_account_approval(url));
  ASSERT_TRUE(wait_until([&] { return browser.lines().size() == 1; }));
  EXPECT_EQ(browser.lines()[0], "1|" + url);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The child is reaped without the caller waiting for it.
  EXPECT_TRUE(wait_until([] { return zombie_children() == 0; }));
}

TEST(AccountApproval, MissingProgramIsReported) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path.string());
  const auto opened = open_account_approval("https://h/");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "xdg-open failed (No such file or directory); install xdg-utils");
}

}  // namespace
