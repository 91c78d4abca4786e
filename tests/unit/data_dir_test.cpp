#include <cstdlib>

#include <gtest/gtest.h>

#include "main/data_dir.hpp"

namespace {

struct AppdataCase {
  const char* appdata;  // nullptr: unset
  const char* file;
  const char* expected;  // nullptr: no path
};

void PrintTo(const AppdataCase& c, std::ostream* os) { *os << (c.appdata ? c.appdata : "(unset)"); }

class DataDir : public ::testing::TestWithParam<AppdataCase> {};

TEST_P(DataDir, JoinsTheFixedComponents) {
  const AppdataCase& c = GetParam();
  if (c.appdata) setenv("APPDATA", c.appdata, 1);
  else unsetenv("APPDATA");
  const auto path = app_data_path(c.file);
  if (c.expected) {
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->string(), c.expected);
  } else {
    EXPECT_FALSE(path.has_value());
  }
  unsetenv("APPDATA");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDir,
    ::testing::Values(
        AppdataCase{"/home/a/.appdata", "overlay-auth.json",
                    "/home/a/.appdata/The Tarnwick/Overlay/overlay-auth.json"},
        AppdataCase{"/home/a/.appdata/", "overlay-auth.json",
                    "/home/a/.appdata/The Tarnwick/Overlay/overlay-auth.json"},
        AppdataCase{"", "overlay-settings.json", "The Tarnwick/Overlay/overlay-settings.json"},
        AppdataCase{"/x\xff", "a", "/x\xff/The Tarnwick/Overlay/a"},
        AppdataCase{nullptr, "overlay-auth.json", nullptr}));

}  // namespace
