// The XDG base directories as the data directory, the autostart entry and
// the runtime folder read them, and the private folders made in them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/xdg_dirs.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

namespace {

using Lookup = std::optional<std::filesystem::path> (*)();

std::string shown(const std::optional<std::filesystem::path>& path) {
  return path ? path->string() : "(none)";
}

std::string user_database_home() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

// A base directory variable counts when it holds an absolute path; unset,
// empty or relative, the folder under HOME is used, and HOME counts only when
// absolute too. The state home alone (the pid files' fallback) falls back on
// the user database's home; the runtime folder is the session's, taken as it
// is when absolute and UTF-8.
TEST(XdgDirs, EachVariableOrItsPlaceUnderTheHome) {
  const std::string database_home = user_database_home();
  ASSERT_FALSE(database_home.empty());
  struct Case {
    const char* lookup_name;
    Lookup lookup;
    const char* variable;
    std::optional<std::string> value;  // nothing: unset
    std::optional<std::string> home;   // nothing: unset
    std::optional<std::string> expected;
  };
  const std::optional<std::string> unset;
  const std::string state_fallback = (std::filesystem::path(database_home) / ".local" / "state").string();
  const Case cases[] = {
      {"data", xdg_data_home, "XDG_DATA_HOME", "/x/data", "/home/a", "/x/data"},
      {"data", xdg_data_home, "XDG_DATA_HOME", "/x/data/", unset, "/x/data/"},
      {"data", xdg_data_home, "XDG_DATA_HOME", unset, "/home/a", "/home/a/.local/share"},
      {"data", xdg_data_home, "XDG_DATA_HOME", "", "/home/a", "/home/a/.local/share"},
      {"data", xdg_data_home, "XDG_DATA_HOME", "x/data", "/home/a/", "/home/a/.local/share"},
      {"data", xdg_data_home, "XDG_DATA_HOME", unset, "home/a", unset},
      {"data", xdg_data_home, "XDG_DATA_HOME", "", "", unset},
      {"data", xdg_data_home, "XDG_DATA_HOME", unset, unset, unset},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", "/x/config", "/home/a", "/x/config"},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", unset, "/home/a", "/home/a/.config"},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", "", "/home/a", "/home/a/.config"},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", "./config", "/home/a", "/home/a/.config"},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", "config", "relative", unset},
      {"config", xdg_config_home, "XDG_CONFIG_HOME", unset, unset, unset},
      {"state", xdg_state_home, "XDG_STATE_HOME", "/x/state", unset, "/x/state"},
      {"state", xdg_state_home, "XDG_STATE_HOME", unset, "/home/a", "/home/a/.local/state"},
      {"state", xdg_state_home, "XDG_STATE_HOME", "", "/home/a", "/home/a/.local/state"},
      {"state", xdg_state_home, "XDG_STATE_HOME", "state", "/home/a", "/home/a/.local/state"},
      {"state", xdg_state_home, "XDG_STATE_HOME", unset, "relative", state_fallback},
      {"state", xdg_state_home, "XDG_STATE_HOME", "", "", state_fallback},
      {"state", xdg_state_home, "XDG_STATE_HOME", unset, unset, state_fallback},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", "/run/user/1000", unset, "/run/user/1000"},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", " /run/user/1000", unset, unset},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", "run", "/home/a", unset},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", "", "/home/a", unset},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", " \t\n", "/home/a", unset},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", "/run/\xff", "/home/a", unset},
      {"runtime", xdg_runtime_dir, "XDG_RUNTIME_DIR", unset, "/home/a", unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lookup_name) + ": " + c.variable + "=" + c.value.value_or("(unset)") +
                 " HOME=" + c.home.value_or("(unset)"));
    const ScopedEnv variable(c.variable, c.value);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(shown(c.lookup()), c.expected.value_or("(none)"));
  }
}

// Each missing level is made 0700 whatever the umask lets through; levels
// that exist are left as they are. A level that cannot be made is named.
TEST(XdgDirs, PrivateFoldersAreMadeLevelByLevel) {
  TempDir dir;
  const auto open = dir.path / "open";
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0755);
  const mode_t old_mask = ::umask(0);
  const auto made = create_private_folders(open / "a" / "b");
  ::umask(old_mask);
  ASSERT_TRUE(made) << describe(made.error());
  EXPECT_EQ(mode_of(open), 0755u) << "an existing level is left as it is";
  EXPECT_EQ(mode_of(open / "a"), 0700u);
  EXPECT_EQ(mode_of(open / "a" / "b"), 0700u);
  EXPECT_TRUE(create_private_folders(open / "a" / "b")) << "all there: nothing to do";

  write_file(dir.path / "file", "x");
  const auto blocked = create_private_folders(dir.path / "file" / "c" / "d");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().path, dir.path / "file" / "c");
  EXPECT_EQ(blocked.error().error.value(), ENOTDIR);
  EXPECT_EQ(describe(blocked.error()), "cannot create " + (dir.path / "file" / "c").string() + ": Not a directory");
}

// A private folder is a real folder of this user: a link to one, a file or
// nothing is refused, and one open to others is closed.
TEST(XdgDirs, APrivateFolderIsARealFolderOfThisUserClosedToOthers) {
  TempDir dir;
  const auto real = dir.path / "real";
  std::filesystem::create_directory(real);
  ::chmod(real.c_str(), 0777);
  EXPECT_TRUE(check_private_folder(real));
  EXPECT_EQ(mode_of(real), 0700u);

  std::filesystem::create_directory_symlink(real, dir.path / "link");
  write_file(dir.path / "file", "x");
  for (const char* name : {"link", "file", "missing"}) {
    SCOPED_TRACE(name);
    const auto checked = check_private_folder(dir.path / name);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), (dir.path / name).string() + " is not a directory");
  }

  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
  const auto theirs = dir.path / "theirs";
  std::filesystem::create_directory(theirs);
  ::chmod(theirs.c_str(), 0700);
  ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
  const auto checked = check_private_folder(theirs);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), theirs.string() + " belongs to another user");
}
