// --autostart on and off through the real binary, with a private config home.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

RunResult autostart(const std::string& on_off, const std::map<std::string, std::optional<std::string>>& env) {
  return run_binary({.args = {"--autostart", on_off}, .env = env, .timeout = std::chrono::seconds(10)});
}

}  // namespace

TEST(Autostart, AddsAValidEntryThatStartsTheWatcherAndRemovesIt) {
  TempDir config;
  const std::filesystem::path entry = config.path / "autostart" / "the-tarnwick-overlay.desktop";
  const std::map<std::string, std::optional<std::string>> env{{"XDG_CONFIG_HOME", config.path.string()}};

  for (int time = 0; time < 2; ++time) {  // a second "on" replaces the entry
    const RunResult on = autostart("on", env);
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "autostart on: " + entry.string() + " starts the watcher at login\n");
    EXPECT_EQ(on.err, "");
  }
  const std::string text = file_text(entry);
  EXPECT_NE(text.find("\nExec=" + std::filesystem::canonical(OVERLAY_BINARY).string() + " --watch\n"),
            std::string::npos)
      << text;
  const RunResult valid = run_binary({.args = {entry.string()}, .program = "/usr/bin/desktop-file-validate"});
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");
  struct stat info{};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1)
      << "something besides the entry was left";

  const RunResult off = autostart("off", env);
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out, "autostart off: removed " + entry.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(entry));
  const RunResult again = autostart("off", env);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "autostart off: there was no " + entry.string() + "\n");
}

TEST(Autostart, RelativeConfigHomeMeansHomeConfig) {
  TempDir home;
  const RunResult on = autostart("on", {{"XDG_CONFIG_HOME", "relative/config"}, {"HOME", home.path.string()}});
  EXPECT_EQ(on.status, 0) << on.err;
  EXPECT_TRUE(std::filesystem::exists(home.path / ".config" / "autostart" / "the-tarnwick-overlay.desktop"));
  struct stat info{};
  ASSERT_EQ(::stat((home.path / ".config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "a config folder it creates is private";
}

TEST(Autostart, AFolderThatCannotBeWrittenIsAnErrorAndLeavesNothingBehind) {
  TempDir config;
  // The entry's name is taken by a folder with something in it: the new file
  // cannot be put in its place.
  const std::filesystem::path autostart_dir = config.path / "autostart";
  std::filesystem::create_directories(autostart_dir / "the-tarnwick-overlay.desktop" / "keep");
  const RunResult on = autostart("on", {{"XDG_CONFIG_HOME", config.path.string()}});
  EXPECT_EQ(on.status, 1);
  EXPECT_EQ(on.out, "");
  EXPECT_TRUE(on.err.starts_with("Error: cannot write " + (autostart_dir / "the-tarnwick-overlay.desktop").string()))
      << on.err;
  EXPECT_EQ(std::count(on.err.begin(), on.err.end(), '\n'), 1) << on.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart_dir), {}), 1)
      << "a temporary file was left";

  // The config home is a file: its autostart folder cannot be made.
  write_file(config.path / "file", "x");
  const RunResult blocked = autostart("on", {{"XDG_CONFIG_HOME", (config.path / "file").string()}});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.starts_with("Error: cannot create ")) << blocked.err;
}
