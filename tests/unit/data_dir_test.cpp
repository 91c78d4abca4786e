#include <cstdlib>

#include <gtest/gtest.h>

#include "base/data_dir.hpp"

namespace {

struct DataDirCase {
  const char* appdata;        // nullptr: unset
  const char* xdg_data_home;  // nullptr: unset
  const char* home;           // nullptr: unset
  const char* file;
  const char* expected;  // nullptr: no path
};

void PrintTo(const DataDirCase& c, std::ostream* os) {
  const auto shown = [](const char* v) { return v ? v : "(unset)"; };
  *os << "APPDATA=" << shown(c.appdata) << " XDG_DATA_HOME=" << shown(c.xdg_data_home)
      << " HOME=" << shown(c.home);
}

void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

class DataDir : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(DataDir, JoinsTheFixedComponents) {
  const DataDirCase& c = GetParam();
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  set_or_unset("APPDATA", c.appdata);
  set_or_unset("XDG_DATA_HOME", c.xdg_data_home);
  set_or_unset("HOME", c.home);
  const auto path = app_data_path(c.file);
  if (c.expected) {
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->string(), c.expected);
  } else {
    EXPECT_FALSE(path.has_value());
  }
  unsetenv("APPDATA");
  unsetenv("XDG_DATA_HOME");
  set_or_unset("HOME", old_home ? saved_home.c_str() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDir,
    ::testing::Values(
        // APPDATA decides whenever it is set, whatever the data home says.
        DataDirCase{"/home/a/.appdata", "/home/a/xdg", "/home/a", "overlay-auth.json",
                    "/home/a/.appdata/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{"/home/a/.appdata/", nullptr, "/home/a", "overlay-auth.json",
                    "/home/a/.appdata/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{"", nullptr, "/home/a", "overlay-settings.json",
                    "The Tarnwick/Overlay/overlay-settings.json"},
        DataDirCase{"/x\xff", nullptr, nullptr, "a", "/x\xff/The Tarnwick/Overlay/a"},
        // Without APPDATA: the XDG data home.
        DataDirCase{nullptr, "/home/a/xdg", "/home/a", "overlay-auth.json",
                    "/home/a/xdg/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{nullptr, "/home/a/xdg/", nullptr, "overlay-auth.json",
                    "/home/a/xdg/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{nullptr, nullptr, "/home/a", "overlay-settings.json",
                    "/home/a/.local/share/The Tarnwick/Overlay/overlay-settings.json"},
        DataDirCase{nullptr, "", "/home/a", "overlay-auth.json",
                    "/home/a/.local/share/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{nullptr, "relative/xdg", "/home/a/", "overlay-auth.json",
                    "/home/a/.local/share/The Tarnwick/Overlay/overlay-auth.json"},
        // Neither: no data directory.
        DataDirCase{nullptr, nullptr, nullptr, "overlay-auth.json", nullptr},
        DataDirCase{nullptr, "relative", "", "overlay-auth.json", nullptr},
        DataDirCase{nullptr, nullptr, "relative/home", "overlay-auth.json", nullptr}));

}  // namespace
