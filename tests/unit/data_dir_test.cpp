#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/data_dir.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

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
        // A relative or empty APPDATA would resolve against the working
        // directory (the game's folder under Steam): ignored.
        DataDirCase{"", nullptr, "/home/a", "overlay-settings.json",
                    "/home/a/.local/share/The Tarnwick/Overlay/overlay-settings.json"},
        DataDirCase{"appdata", "/home/a/xdg", "/home/a", "overlay-auth.json",
                    "/home/a/xdg/The Tarnwick/Overlay/overlay-auth.json"},
        DataDirCase{"./x", nullptr, nullptr, "overlay-auth.json", nullptr},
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

// The data directory holds the access token: each level the program creates
// is 0700 whatever the umask lets through; what exists is left alone. The
// files are read only when they are small regular files: a FIFO in their place
// would block the read, a huge file would be read whole.
TEST(DataDir, CreatedPrivateAndReadOnlyFromSmallRegularFiles) {
  TempDir dir;
  ScopedEnv appdata("APPDATA", (dir.path / "base").string());
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(save_data_file("overlay-settings.json", "{}", {}));
  ::umask(old_mask);
  const auto mode = [](const std::filesystem::path& p) {
    struct stat info {};
    return ::stat(p.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(dir.path / "base"), 0700u);
  EXPECT_EQ(mode(dir.path / "base" / "The Tarnwick"), 0700u);
  EXPECT_EQ(mode(dir.path / "base" / "The Tarnwick" / "Overlay"), 0700u);
  EXPECT_EQ(read_data_file("overlay-settings.json"), "{}");

  const auto file = dir.path / "base" / "The Tarnwick" / "Overlay" / "overlay-auth.json";
  write_file(file, std::string(64 * 1024, ' '));
  EXPECT_EQ(read_data_file("overlay-auth.json")->size(), 64u * 1024);
  write_file(file, std::string(64 * 1024 + 1, ' '));
  EXPECT_EQ(read_data_file("overlay-auth.json"), std::nullopt);
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(read_data_file("overlay-auth.json"), std::nullopt);  // returns, does not block
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(read_data_file("overlay-auth.json"), std::nullopt);
}

}  // namespace
