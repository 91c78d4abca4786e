// --autostart on and off through the real binary, with a private config home.
#include <sys/stat.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

// Each call is a separate run of the program, so whatever carries over from "on" to "off" has to
// be on disk under the folders named in env.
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
  // The newlines at both ends make this match a whole line, so extra arguments or a longer key
  // would fail. The path is compared in its canonical form, with links resolved.
  EXPECT_NE(text.find("\nExec=" + std::filesystem::canonical(OVERLAY_BINARY).string() + " --watch\n"),
            std::string::npos)
      << text;
  const RunResult valid = run_binary({.args = {entry.string()}, .program = "/usr/bin/desktop-file-validate"});
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  // The validator can print warnings and still exit with 0, so its silence is checked as well as
  // its status.
  EXPECT_EQ(valid.out + valid.err, "");
  struct stat info{};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // A default-made directory_iterator is the end, so the distance is the number of names in the
  // folder. After two runs of "on" it must still be one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1)
      << "something besides the entry was left";

  const RunResult off = autostart("off", env);
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out, "autostart off: removed " + entry.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Removing an entry that is already gone is a success too, told apart only by its message.
  const RunResult again = autostart("off", env);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "autostart off: there was no " + entry.string() + "\n");
}

// The XDG rules call for absolute paths, so a relative XDG_CONFIG_HOME is passed over and
// $HOME/.config is used. HOME is a fresh temporary folder, so .config has to be created by the
// program itself.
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
  // One newline means the failure is reported in a single line.
  EXPECT_EQ(std::count(on.err.begin(), on.err.end(), '\n'), 1) << on.err;
  // The one name left is the blocking folder made above.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart_dir), {}), 1)
      << "a temporary file was left";

  // The config home is a file: its autostart folder cannot be made.
  write_file(config.path / "file", "x");
  // A path below a regular file cannot be created whatever the user's rights, so this fails even
  // when the tests run as root, where permission bits would not stop it.
  const RunResult blocked = autostart("on", {{"XDG_CONFIG_HOME", (config.path / "file").string()}});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.starts_with("Error: cannot create ")) << blocked.err;
}

// An install path holding "%" or bytes that are not UTF-8: the desktop's
// launcher (GLib's DesktopAppInfo, through gio) accepts the entry and starts
// the watcher from it. Before, GLib refused both entries: it looks for the
// program before it turns "%%" back into "%", and a desktop entry is UTF-8.
TEST(Autostart, AnInstallPathWithPercentOrNonUtf8BytesGivesAnEntryTheLauncherStarts) {
  REQUIRE_X11_DISPLAY();
  // The second name ends in a lone 0xe9 byte, which UTF-8 allows only as the start of a longer
  // sequence.
  for (const std::string& folder : {std::string("100% sure"), std::string("caf\xe9")}) {
    SCOPED_TRACE(folder);
    TempDir root;
    TempDir config;
    TempDir data;
    TempDir runtime;
    const std::filesystem::path program = root.path / folder / "the-tarnwick-overlay";
    std::filesystem::create_directories(program.parent_path());
    // A copy, not a link: /proc/PID/exe shows the resolved file, so a link would lead back to
    // OVERLAY_BINARY and the check on the running watcher below could not match.
    std::filesystem::copy_file(OVERLAY_BINARY, program);
    // The same environment goes to the program and to gio, whose child inherits it. That is how
    // the watcher's lock ends up in this test's runtime folder.
    const std::map<std::string, std::optional<std::string>> env{{"XDG_CONFIG_HOME", config.path.string()},
                                                                {"XDG_DATA_HOME", data.path.string()},
                                                                {"XDG_RUNTIME_DIR", runtime.path.string()},
                                                                {"APPDATA", data.path.string()}};
    const RunResult on = run_binary({.args = {"--autostart", "on"}, .env = env, .program = program.string()});
    ASSERT_EQ(on.status, 0) << on.err;
    const std::filesystem::path entry = config.path / "autostart" / "the-tarnwick-overlay.desktop";
    const RunResult valid = run_binary({.args = {entry.string()}, .program = "/usr/bin/desktop-file-validate"});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");

    // The launcher starts the watcher from the entry (its output goes nowhere:
    // it outlives gio).
    const RunResult launched = run_binary({.args = {"-c", "gio launch \"$0\" >/dev/null 2>&1", entry.string()},
                                           .env = env,
                                           .program = "/bin/sh"});
    EXPECT_EQ(launched.status, 0) << "GLib refused the entry:\n" << file_text(entry);
    const std::filesystem::path lock = runtime.path / "the-tarnwick-overlay-watch.pid";
    // The file may exist a moment before the pid is in it, and std::stoi throws on empty text, so
    // both conditions are awaited.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(lock) && !file_text(lock).empty(); },
                           std::chrono::seconds(10)));
    // The watcher is not a child of the test, so its pid has to come from the lock file.
    const int watcher = std::stoi(file_text(lock));
    // Whatever path the entry names, the kernel reports the file really running, which must be the
    // copy in the oddly named folder.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(watcher) + "/exe"), program);
    ::kill(watcher, SIGTERM);
    // The test cannot wait on a process that is not its child, so the lock's removal is the sign
    // that the watcher has shut down. It comes before "off" and before the temporary folders are
    // deleted.
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(lock); }, std::chrono::seconds(30)));

    const RunResult off = run_binary({.args = {"--autostart", "off"}, .env = env, .program = program.string()});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_FALSE(std::filesystem::exists(entry));
    // is_empty throws if the path does not exist, so the folder itself is expected to remain, with
    // nothing in it.
    EXPECT_TRUE(std::filesystem::is_empty(data.path / "the-tarnwick-overlay")) << "the link was left";
  }
}
