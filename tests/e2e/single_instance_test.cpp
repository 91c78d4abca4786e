// The pid-file lock through the real binary, with a private runtime directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/launch.hpp"
#include "support/child_guard.hpp"
#include "support/other_user.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr const char* pid_name = "the-tarnwick-overlay.pid";

struct Dirs {
  TempDir runtime;
  TempDir data;
  std::filesystem::path pid_file() const { return runtime.path / pid_name; }
  std::map<std::string, std::optional<std::string>> env() const {
    return {{"XDG_RUNTIME_DIR", runtime.path.string()}, {"APPDATA", data.path.string()}};
  }
  RunResult run(std::vector<std::string> args) const {
    return run_binary({.args = std::move(args), .env = env(), .timeout = std::chrono::seconds(20)});
  }
};

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A live process of another program, or of one whose name looks like ours.
ChildGuard start_sleeper(const std::string& program = "/bin/sleep") {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ChildGuard sleeper(pid);
  const std::string name = std::filesystem::path(program).filename().string().substr(0, 15);
  wait_until([&] {
    const std::string comm = file_text("/proc/" + std::to_string(pid) + "/comm");
    return comm == name + "\n";
  });
  return sleeper;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST(SingleInstance, SecondStartEndsAtOnceAndProbeStillWorks) {
  REQUIRE_X11_DISPLAY();
  Dirs dirs;
  Running first = start_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "5000"},
                                .env = dirs.env()});
  ASSERT_TRUE(wait_until([&] { return file_text(dirs.pid_file()) == std::to_string(first.pid); },
                         std::chrono::seconds(5)));

  // Only a start that took the lock prints the usage text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--windowed", "--mock"}, std::vector<std::string>{"--help"}}) {
    const auto started = std::chrono::steady_clock::now();
    const RunResult second = dirs.run(args);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
  // A configuration error is said all the same: before, it ended with 0 and
  // no line while another overlay ran.
  for (const auto& [args, env, message] :
       {std::tuple<std::vector<std::string>, std::optional<std::string>, std::string>{
            {"--auto-close-ms", "abc"}, std::nullopt, "--auto-close-ms must be a positive integer"},
        {{"--mock"}, "abc", "OVERLAY_AUTOCLOSE_MS must be a positive integer"}}) {
    auto with = dirs.env();
    with["OVERLAY_AUTOCLOSE_MS"] = env;
    const RunResult wrong = run_binary({.args = args, .env = with, .timeout = std::chrono::seconds(20)});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "configuration error: " + message + "\n");
  }
  EXPECT_EQ(file_text(dirs.pid_file()), std::to_string(first.pid));
  EXPECT_EQ(mode_of(dirs.pid_file()), 0600u);
  // The lock is held for the whole run, not only while the file is written.
  {
    const int fd = ::open(dirs.pid_file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }

  // The probe never takes the lock.
  const RunResult probe = dirs.run({"--x11-probe"});
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.out.substr(0, 13), "session: X11\n");

  const RunResult first_result = wait_binary(first, std::chrono::seconds(20));
  EXPECT_EQ(first_result.status, 0) << first_result.err;
  EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));
}

// A start that ends early removes the pid file it wrote; a configuration
// error ends it before the lock is taken at all.
TEST(SingleInstance, EarlyEndsLeaveNoPidFile) {
  Dirs dirs;
  const RunResult failed = dirs.run({"--bogus"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));

  const RunResult usage = dirs.run({"--help"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, usage_text);
  EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));
}

// A pid file no overlay holds the lock of is ours, whatever it names: text
// that is no pid, a process of another program, or a live process of this
// one that is no overlay (a --toggle, a watcher: below).
TEST(SingleInstance, StaleAndMalformedPidFilesAreTakenOver) {
  const ChildGuard other_program = start_sleeper();
  // comm holds the first 15 bytes of the program name.
  TempDir bin;
  const std::filesystem::path fake = bin.path / "the-tarnwick-overlay";
  std::filesystem::copy_file("/bin/sleep", fake);
  const ChildGuard our_name = start_sleeper(fake.string());
  const std::string live = std::to_string(other_program.pid());
  for (const std::string& content :
       {"  " + live + "\n", "+" + live, std::string("4242x"), std::string("-1"), std::string(""),
        std::string("99999999999"), std::string("\xFF\xFE"), std::string("0"),
        "  " + std::to_string(our_name.pid()) + "\n"}) {
    SCOPED_TRACE(content);
    Dirs dirs;
    write_file(dirs.pid_file(), content);
    const RunResult result = dirs.run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usage_text);  // it started
    EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));  // and removed the file it took
  }
}

// The pid of a watcher of this program left in the overlay's pid file (an
// overlay that crashed, its pid given to a watcher started later) kept every
// overlay from starting while that watcher ran.
TEST(SingleInstance, AStalePidOfARunningWatcherDoesNotBlock) {
  REQUIRE_X11_DISPLAY();
  Dirs dirs;
  auto env = dirs.env();
  env["OVERLAY_GAME_MATCH"] = "no-such-game";
  ChildGuard watcher(start_binary({.args = {"--watch", "--mock"}, .env = env}));
  std::string said;
  ASSERT_TRUE(wait_until(
      [&] {
        read_available(watcher.running.err_fd, said);
        return said.find("[watch] waiting for the game's window\n") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << said;
  write_file(dirs.pid_file(), std::to_string(watcher.pid()));
  const RunResult result = dirs.run({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, usage_text);
  EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));
  ::kill(watcher.pid(), SIGTERM);
  EXPECT_EQ(watcher.wait(std::chrono::seconds(30)).status, 0);
}

TEST(SingleInstance, PlantedSymlinkIsNotFollowed) {
  Dirs dirs;
  TempDir elsewhere;
  const std::filesystem::path victim = elsewhere.path / "victim";
  write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, dirs.pid_file());
  const RunResult result = dirs.run({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");  // treated as a pid file that cannot be written
  EXPECT_EQ(result.err, "[overlay] not starting: cannot open the pid file " + dirs.pid_file().string() +
                            ": Too many levels of symbolic links\n");
  EXPECT_EQ(file_text(victim), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(dirs.pid_file()));
}


// Without a runtime directory the pid file lives in a folder under the
// user's own home, in the XDG state home: created 0700, the file 0600.
TEST(SingleInstance, BlankRuntimeDirectoryFallsBackToAPrivateFolderInTheStateHome) {
  REQUIRE_X11_DISPLAY();
  TempDir home;
  TempDir data;
  const auto own = home.path / ".local" / "state" / "the-tarnwick-overlay";
  // Blank, unset, or relative: the base directory rules ignore a relative
  // path (it would resolve against the working directory).
  for (const char* runtime : {static_cast<const char*>("   "), static_cast<const char*>(nullptr),
                              static_cast<const char*>("relative-runtime")}) {
    // The usage text takes the lock first, and removes its pid file at the end.
    const RunResult result = run_binary(
        {.args = {"--help"},
         .env = {{"XDG_RUNTIME_DIR", runtime ? std::optional<std::string>(runtime) : std::nullopt},
                 {"XDG_STATE_HOME", std::nullopt},
                 {"HOME", home.path.string()},
                 {"APPDATA", data.path.string()}}});
    EXPECT_EQ(result.out, usage_text);
    EXPECT_FALSE(std::filesystem::exists(own / pid_name)) << "left behind";
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_EQ(mode_of(own), 0700u);
    EXPECT_EQ(mode_of(home.path / ".local"), 0700u) << "a level it creates is private";
  }
  // Ours but opened up (an older version, a umask): closed again.
  ::chmod(own.c_str(), 0755);
  write_file(own / pid_name, "4242x");
  ::chmod((own / pid_name).c_str(), 0644);
  const std::map<std::string, std::optional<std::string>> env{
      {"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"HOME", home.path.string()}};
  Running running = start_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "60000"}, .env = env});
  ChildGuard overlay(running);
  EXPECT_TRUE(wait_until([&] { return all_digits(file_text(own / pid_name)); }, std::chrono::seconds(30)));
  EXPECT_EQ(mode_of(own), 0700u);
  EXPECT_EQ(mode_of(own / pid_name), 0600u);
  ::kill(overlay.pid(), SIGTERM);
  EXPECT_EQ(overlay.wait(std::chrono::seconds(30)).status, 0);
  // An absolute XDG_STATE_HOME is the state home.
  TempDir state;
  const RunResult elsewhere = run_binary(
      {.args = {"--help"},
       .env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_STATE_HOME", state.path.string()}, {"HOME", home.path.string()}}});
  EXPECT_EQ(elsewhere.out, usage_text);
  EXPECT_TRUE(std::filesystem::is_directory(state.path / "the-tarnwick-overlay"));
}

// A runtime folder that another user owns and anyone may write to is passed
// over, with a line: what that user planted there (a pid file that keeps
// every start from going on) is never read.
TEST(SingleInstance, AnotherUsersOpenRuntimeFolderIsPassedOver) {
  if (!can_make_other_user()) GTEST_SKIP() << "making another user needs root";
  OtherUser intruder;
  TempDir shared;
  TempDir home;
  ASSERT_EQ(::chown(shared.path.c_str(), intruder.uid, intruder.gid), 0);
  ::chmod(shared.path.c_str(), 0777);
  std::vector<std::string> plant = intruder.run_as();
  plant.insert(plant.end(), {"/bin/sh", "-c", "printf 1 > \"$0\"", (shared.path / pid_name).string()});
  const RunResult planted =
      run_binary({.args = std::vector<std::string>(plant.begin() + 1, plant.end()), .program = plant.front()});
  ASSERT_EQ(planted.status, 0) << planted.err;

  const auto own = home.path / ".local" / "state" / "the-tarnwick-overlay";
  // The usage text takes the lock, in the private folder, and gives it back.
  const RunResult result = run_binary({.args = {"--help"},
                                       .env = {{"XDG_RUNTIME_DIR", shared.path.string()},
                                               {"XDG_STATE_HOME", std::nullopt},
                                               {"HOME", home.path.string()}}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, usage_text);
  EXPECT_TRUE(std::filesystem::is_directory(own)) << result.err;
  EXPECT_EQ(file_text(shared.path / pid_name), "1");
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
            "[overlay] XDG_RUNTIME_DIR (" + shared.path.string() + ") belongs to another user (uid " +
                std::to_string(intruder.uid) + "); the pid files and the command socket are kept in " + own.string() +
                " instead\n");
}

// The fallback folder used to have a fixed name in the shared temporary
// folder: another user who made it first kept the overlay and the watcher
// from starting ("belongs to another user"). Under the user's own home no
// other user can make it.
TEST(SingleInstance, AnotherUserCannotTakeTheFallbackFolderFirst) {
  REQUIRE_X11_DISPLAY();
  if (!can_make_other_user()) GTEST_SKIP() << "making another user needs root";
  OtherUser intruder;
  TempDir tmp;  // the shared temporary folder
  TempDir home;
  ::chmod(tmp.path.c_str(), 01777);
  const auto guessed = tmp.path / ("the-tarnwick-overlay-" + std::to_string(::geteuid()));
  std::vector<std::string> mkdir = intruder.run_as();
  mkdir.insert(mkdir.end(), {"/bin/mkdir", "-m", "0777", guessed.string()});
  const RunResult made = run_binary({.args = std::vector<std::string>(mkdir.begin() + 1, mkdir.end()), .program = mkdir.front()});
  ASSERT_EQ(made.status, 0) << made.err;
  struct stat info{};
  ASSERT_EQ(::stat(guessed.c_str(), &info), 0);
  ASSERT_EQ(info.st_uid, intruder.uid);

  const std::map<std::string, std::optional<std::string>> env{
      {"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"TMPDIR", tmp.path.string()},
      {"HOME", home.path.string()},      {"APPDATA", (home.path / "appdata").string()}};
  const RunResult overlay = run_binary(
      {.args = {"--windowed", "--mock", "--auto-close-ms", "1500"}, .env = env, .timeout = std::chrono::seconds(20)});
  EXPECT_EQ(overlay.status, 0) << overlay.err;
  EXPECT_NE(overlay.err.find("[hotkey]"), std::string::npos) << "the overlay did not run: " << overlay.err;
  EXPECT_EQ(overlay.err.find("belongs to another user"), std::string::npos) << overlay.err;

  ChildGuard watcher(start_binary({.args = {"--watch", "--mock"}, .env = env}));
  std::string said;
  EXPECT_TRUE(wait_until(
      [&] {
        read_available(watcher.running.err_fd, said);
        return said.find("[watch] waiting for the game's window\n") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << said;
  EXPECT_TRUE(std::filesystem::exists(home.path / ".local/state/the-tarnwick-overlay/the-tarnwick-overlay-watch.pid"));
  ::kill(watcher.pid(), SIGTERM);
  const RunResult watched = watcher.wait(std::chrono::seconds(30));
  EXPECT_EQ(watched.status, 0) << said << watched.err;
  EXPECT_TRUE(std::filesystem::is_empty(guessed)) << "the other user's folder was used";
}

// What another local user can plant in a shared state home ends the start
// with one line saying why, not silently and not with a hang.
TEST(SingleInstance, WhatAnotherUserPlantedIsRefusedWithOneLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  constexpr uid_t other_user = 65534;
  const std::string own_name = "the-tarnwick-overlay";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& own)> plant;
    std::string line;  // after "[overlay] not starting: ", {} for the directory
  };
  const Case cases[] = {
      {"directory of another user",
       [](const std::filesystem::path& own) {
         std::filesystem::create_directory(own);
         ::chmod(own.c_str(), 0777);
         ASSERT_EQ(::chown(own.c_str(), other_user, other_user), 0);
       },
       "{} belongs to another user"},
      {"symbolic link for the directory",
       [](const std::filesystem::path& own) {
         std::filesystem::create_directory(own.string() + "-elsewhere");
         std::filesystem::create_directory_symlink(own.string() + "-elsewhere", own);
       },
       "{} is not a directory"},
      {"pid file of another user",
       [](const std::filesystem::path& own) {
         std::filesystem::create_directory(own);
         write_file(own / pid_name, "1");  // init: alive, not an overlay
         ASSERT_EQ(::chown((own / pid_name).c_str(), other_user, other_user), 0);
       },
       "the pid file {}/" + std::string(pid_name) + " belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const auto own = tmp.path / own_name;
    c.plant(own);
    const RunResult result = run_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "10000"},
                                         .env = {{"XDG_RUNTIME_DIR", std::nullopt},
                                                 {"XDG_STATE_HOME", tmp.path.string()}},
                                         .timeout = std::chrono::seconds(8)});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    std::string line = c.line;
    line.replace(line.find("{}"), 2, own.string());
    EXPECT_EQ(result.err, "[overlay] not starting: " + line + "\n");
  }
}

// A lock held by a process that never shows itself as a running overlay
// ends the start within a few seconds, with one line, before any window.
TEST(SingleInstance, ALockHeldByAnotherProgramEndsTheStartWithOneLine) {
  Dirs dirs;
  write_file(dirs.pid_file(), "");
  const int fd = ::open(dirs.pid_file().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const RunResult result = run_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "30000"},
                                       .env = dirs.env(),
                                       .timeout = std::chrono::seconds(10)});
  ::close(fd);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "[overlay] not starting: another process holds the lock on the pid file " +
                            dirs.pid_file().string() + "\n");
}

// A start that finds another start in the middle of its check and write
// waits for it and then sees its pid: the check and the write are one step.
// The other start keeps the lock, as a running overlay does.
TEST(SingleInstance, CheckAndWriteAreOneStepUnderTheFileLock) {
  TempDir bin;
  const std::filesystem::path fake = bin.path / "the-tarnwick-overlay";
  std::filesystem::copy_file("/bin/sleep", fake);
  const ChildGuard other_start = start_sleeper(fake.string());
  Dirs dirs;
  write_file(dirs.pid_file(), "");
  const int fd = ::open(dirs.pid_file().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  Running second = start_binary({.args = {"--help"}, .env = dirs.env()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(second.pid, nullptr, WNOHANG), 0) << "did not wait for the lock";
  const std::string pid = std::to_string(other_start.pid());
  ASSERT_EQ(::pwrite(fd, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));

  const RunResult result = wait_binary(second, std::chrono::seconds(10));
  ::close(fd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");  // refused: the other start's pid was seen
  EXPECT_EQ(file_text(dirs.pid_file()), pid);
}

// A FIFO planted at the pid file's name must not hang the start.
TEST(SingleInstance, PlantedFifoDoesNotHangTheStart) {
  Dirs dirs;
  ASSERT_EQ(::mkfifo(dirs.pid_file().c_str(), 0600), 0);
  const RunResult result = dirs.run({"--help"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");  // treated as a pid file that cannot be written
  EXPECT_EQ(result.err,
            "[overlay] not starting: the pid file " + dirs.pid_file().string() + " is not a regular file\n");
}

// Twenty overlays started at the same moment with one runtime directory:
// exactly one runs (it registers its hotkeys and closes itself after the
// auto-close time); the others end at once, silently, with status 0.
TEST(SingleInstance, TwentySimultaneousStartsRunExactlyOne) {
  REQUIRE_X11_DISPLAY();
  Dirs dirs;
  std::vector<Running> starts;
  for (int i = 0; i < 20; ++i) {
    starts.push_back(start_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "3000"},
                                   .env = dirs.env()}));
  }
  int ran = 0;
  int refused = 0;
  for (Running& start : starts) {
    const RunResult result = wait_binary(start, std::chrono::seconds(60));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    if (result.err.find("[hotkey]") != std::string::npos) {
      ++ran;
    } else if (result.out.empty() && result.err.empty()) {
      ++refused;
    }
  }
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(refused, 19);
  EXPECT_FALSE(std::filesystem::exists(dirs.pid_file()));  // the one that ran removed it
}
