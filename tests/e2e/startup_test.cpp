// The real binary's command line, environment rules, exit statuses and window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/no_x11_lines.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

// Each run gets its own runtime and data directories.
struct Sandbox {
  TempDir dir;
  RunOptions options(std::vector<std::string> args) const {
    RunOptions o;
    o.args = std::move(args);
    o.env["XDG_RUNTIME_DIR"] = dir.path.string();
    o.env["APPDATA"] = (dir.path / "appdata").string();
    o.env["OVERLAY_ME_URL"] = "http://127.0.0.1:9/api/overlay/me";  // never the real service
    return o;
  }
};

TEST(Startup, HelpPrintsUsageAndExitsZero) {
  Sandbox box;
  for (const char* flag : {"-h", "--help"}) {
    const RunResult r = run_binary(box.options({"--mock", flag, "--bogus"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "the-tarnwick-overlay [--overlay|--windowed] [--mock] [--auto-close-ms N] "
              "[--harness-id ID]\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Startup, ConfigurationErrorsExitTwo) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> autoclose_env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, std::nullopt, "unknown argument: --bogus"},
      {{"--auto-close-ms"}, std::nullopt, "--auto-close-ms requires a value"},
      {{"--auto-close-ms", "-5"}, std::nullopt, "--auto-close-ms must be a positive integer"},
      {{"--auto-close-ms", "0"}, std::nullopt, "auto-close duration must be greater than zero"},
      {{"--harness-id"}, std::nullopt, "--harness-id requires a value"},
      {{"--help"}, "abc", "OVERLAY_AUTOCLOSE_MS must be a positive integer"},
      {{}, "0", "auto-close duration must be greater than zero"},
  };
  for (const Case& c : cases) {
    RunOptions o = box.options(c.args);
    o.env["OVERLAY_AUTOCLOSE_MS"] = c.autoclose_env;
    const RunResult r = run_binary(o);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "configuration error: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Startup, ProbeOptionWinsOverEverythingElse) {
  Sandbox box;
  RunOptions o = box.options({"--bogus", "--x11-probe", "--auto-close-ms"});
  o.env["OVERLAY_AUTOCLOSE_MS"] = "abc";
  const RunResult r = run_binary(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("configuration error"), std::string::npos);
}

// The probe is looked for before any other argument, and nothing after the
// usage option is looked at, whichever life the arguments around them ask
// for; a configuration error names the first argument that is wrong. Before,
// each of these ended with "--toggle stands alone" and status 2.
TEST(Startup, ProbeFirstUsageStopsAndTheFirstWrongArgumentIsNamed) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;  // the start of standard output
    std::string err;
  };
  const std::string usage =
      "the-tarnwick-overlay [--overlay|--windowed] [--mock] [--auto-close-ms N] [--harness-id ID]\n";
  const std::vector<Case> cases = {
      {{"--x11-probe", "--toggle"}, 0, "session: ", ""},
      {{"--with-game", "--x11-probe"}, 0, "session: ", ""},
      {{"-h", "--toggle"}, 0, usage, ""},
      {{"--toggle", "--help"}, 0, usage, ""},
      {{"--autostart", "on", "-h", "--autostart"}, 0, usage, ""},
      {{"--bogus", "--toggle"}, 2, "", "configuration error: unknown argument: --bogus\n"},
      {{"--toggle", "--bogus"}, 2, "", "configuration error: unknown argument: --bogus\n"},
      {{"--toggle", "--mock"}, 2, "", "configuration error: --toggle stands alone; it takes no other option\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_binary(box.options(c.args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    if (c.out_starts == usage) {
      EXPECT_EQ(r.out, usage);
    }
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Startup, WindowedMockRunClosesItselfWithStatusZero) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  const RunResult r = run_binary(box.options({"--windowed", "--mock", "--auto-close-ms", "1500"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(box.dir.path / "imgui.ini"));
}

// A closed standard error (the launcher's pipe gone) must not end the program
// at its next diagnostic line, whichever part of it writes the line.
TEST(Startup, ClosedStandardErrorDoesNotEndTheRun) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  RunOptions options = box.options({"--windowed", "--mock", "--auto-close-ms", "3000"});
  // A data folder that cannot be made: the layout's saving says so in a line
  // of its own, every few seconds.
  std::ofstream(box.dir.path / "blocker") << "a file, not a folder";
  options.env["APPDATA"] = (box.dir.path / "blocker" / "appdata").string();
  // The same run with standard error open writes diagnostic lines.
  const RunResult open_run = run_binary(options);
  ASSERT_EQ(open_run.status, 0);
  ASSERT_NE(open_run.err.find("[hotkey] F1 registered"), std::string::npos) << open_run.err;
  ASSERT_NE(open_run.err.find("[settings] could not save the window layout"), std::string::npos) << open_run.err;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    signal(SIGPIPE, SIG_DFL);  // as a launcher leaves it (this test process may ignore it)
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    std::vector<char*> argv{const_cast<char*>(OVERLAY_BINARY)};
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& [name, value] : options.env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
    }
    execv(OVERLAY_BINARY, argv.data());
    _exit(127);
  }
  close(fds[0]);  // nobody reads: each write to standard error raises SIGPIPE
  close(fds[1]);
  int status = 0;
  ASSERT_TRUE(wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// A thread that cannot start (the user's process limit reached) ends the run
// with status 1 and one line, the pid file removed, whether or not another
// thread already runs: the poller is started first, then the update check.
TEST(Startup, AThreadThatCannotStartEndsTheRunWithStatusOne) {
  REQUIRE_X11_DISPLAY();
  for (const char* failing : {"1", "2"}) {
    SCOPED_TRACE(std::string("thread start ") + failing + " fails");
    Sandbox box;
    RunOptions o = box.options({"--windowed", "--auto-close-ms", "5000"});
    set_preload(o.env, std::string(PRELOAD_STANDIN_DIR) + "/thread_start_probe.so");
    o.env["FAIL_THREAD_START_AT"] = failing;
    const RunResult r = run_binary(o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("failed to spawn thread: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(box.dir.path / "the-tarnwick-overlay.pid"));
  }
}

// The character-type locale comes from the environment before the first
// thread starts (the toolkit's start-up would set it later, while the poller
// reads). Plain "C" is taken as C.UTF-8.
TEST(Startup, TheLocaleIsSetBeforeTheFirstThreadStarts) {
  REQUIRE_X11_DISPLAY();
  for (const char* lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(std::string("LC_ALL=") + lang);
    Sandbox box;
    RunOptions o = box.options({"--windowed", "--mock", "--auto-close-ms", "500"});
    const auto report = box.dir.path / "locale";
    set_preload(o.env, std::string(PRELOAD_STANDIN_DIR) + "/thread_start_probe.so");
    o.env["LOCALE_AT_THREAD_START"] = report.string();
    o.env["LC_ALL"] = lang;
    const RunResult r = run_binary(o);
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream file(report);
    std::string locale;
    std::getline(file, locale);
    EXPECT_EQ(locale, "C.UTF-8");
  }
}

// OVERLAY_FRAME_STATS makes the loop print how many frames it ran and how
// many of them it rendered when it ends (the frame benchmarks read it).
TEST(Startup, FrameCountsAtExitOnlyWhenAsked) {
  REQUIRE_X11_DISPLAY();
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    Sandbox box;
    // Long enough that a slow start (the window and GL set up on a busy
    // machine) still leaves the loop most of the run.
    RunOptions o = box.options({"--windowed", "--mock", "--auto-close-ms", "2000"});
    o.env["OVERLAY_FRAME_STATS"] = asked ? std::optional<std::string>("1") : std::nullopt;
    const RunResult r = run_binary(o);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.err.find("frames run ");
    ASSERT_EQ(at != std::string::npos, asked) << r.err;
    if (!asked) continue;
    unsigned long run = 0;
    unsigned long rendered = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "frames run %lu, rendered %lu", &run, &rendered), 2)
        << r.err;
    // The first frame is always drawn. (How many more run depends on how
    // much of the run the start-up took on a busy machine; the pace of
    // frames is the frame benchmark's to measure.)
    EXPECT_GE(rendered, 1u);
    EXPECT_LE(rendered, run);
  }
}

TEST(Startup, AutoCloseFromEnvironmentAndCommandLineWins) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  RunOptions o = box.options({"--windowed", "--auto-close-ms", "500"});
  o.env["OVERLAY_AUTOCLOSE_MS"] = "0";  // overridden before the zero check
  const RunResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << r.err;
}

// A Wayland session without XWayland (weston, headless): the overlay says why
// it cannot follow the game, opens an ordinary window instead, and runs.
TEST(Startup, NoDisplayInOverlayModeFallsBackToAWindow) {
  if (std::string(WESTON_TEST_SEAT_FILE).empty()) GTEST_SKIP() << "the weston test seat is not built";
  Sandbox box;
  RunOptions o = box.options({"weston-wayland-only", OVERLAY_BINARY, "--overlay", "--mock",
                              "--auto-close-ms", "1500"});
  o.program = RUN_UNDER_SCRIPT;
  o.env["WESTON_TEST_SEAT"] = WESTON_TEST_SEAT_FILE;
  o.timeout = std::chrono::seconds(60);
  const RunResult r = run_binary(o);
  if (r.status == 77) GTEST_SKIP() << r.err;
  EXPECT_TRUE(r.err.starts_with(no_x11_lines)) << r.err;
  EXPECT_NE(r.err.find("[hotkey] F1 FAILED: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[hotkey] Shift+F1 FAILED: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
}

// With no window system at all there is nothing to open a window on: the
// same two lines, then the toolkit's failure.
TEST(Startup, NoDisplayAndNoWaylandInOverlayModeEndsWithTheToolkitError) {
  Sandbox box;
  RunOptions o = box.options({"--overlay", "--mock", "--auto-close-ms", "300"});
  o.env["DISPLAY"] = std::nullopt;
  o.env["WAYLAND_DISPLAY"] = std::nullopt;
  const RunResult r = run_binary(o);
  EXPECT_EQ(r.err.substr(0, no_x11_lines.size()), no_x11_lines);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nError: "), std::string::npos) << r.err;
}

}  // namespace

namespace {

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Waits for a top-level window with exactly this title; its id, or empty.
std::string wait_for_window(const std::string& title) {
  for (int i = 0; i < 300; ++i) {  // generous: the machine may be busy
    std::string id = shell("xdotool search --name '^" + title + "$' 2>/dev/null | head -n1");
    if (!id.empty()) {
      id.pop_back();
      return id;
    }
    usleep(50000);
  }
  return {};
}

struct Geometry {
  int width = 0;
  int height = 0;
};

Geometry window_geometry(const std::string& id) {
  Geometry g;
  const std::string info = shell("xwininfo -id " + id);
  sscanf(info.c_str() + info.find("Width:"), "Width: %d", &g.width);
  sscanf(info.c_str() + info.find("Height:"), "Height: %d", &g.height);
  return g;
}

TEST(StartupWindow, WindowedTitleAndSize) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  Running running = start_binary(
      box.options({"--windowed", "--mock", "--harness-id", "e2e-win", "--auto-close-ms", "4000"}));
  const std::string id = wait_for_window("The Tarnwick Overlay \\(windowed\\) \\[e2e-win\\]");
  ASSERT_FALSE(id.empty());
  const Geometry g = window_geometry(id);
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 680);
  const RunResult r = wait_binary(running, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(StartupWindow, PreviewBuildStartsWindowedOnTheMockFeed) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  const auto preview = box.dir.path / "the-tarnwick-overlay-preview";
  std::filesystem::copy_file(OVERLAY_BINARY, preview);
  RunOptions o = box.options({"--harness-id", "e2e-preview", "--auto-close-ms", "4000"});
  o.program = preview.string();
  Running running = start_binary(o);
  EXPECT_FALSE(wait_for_window("The Tarnwick Overlay \\(windowed\\) \\[e2e-preview\\]").empty());
  const RunResult r = wait_binary(running, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(StartupWindow, OverlayWindowIsUndecoratedAndStartsUnmapped) {
  REQUIRE_X11_DISPLAY();
  Sandbox box;
  Running running =
      start_binary(box.options({"--overlay", "--mock", "--harness-id", "e2e-ov",
                                "--auto-close-ms", "3000"}));
  std::string id;
  for (int i = 0; i < 300 && id.empty(); ++i) {
    id = shell("xdotool search --all --name '^The Tarnwick Overlay \\[e2e-ov\\]$' 2>/dev/null");
    usleep(50000);
  }
  ASSERT_FALSE(id.empty());
  id = id.substr(0, id.find('\n'));
  const std::string info = shell("xwininfo -id " + id);
  EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;  // a transparent (ARGB) surface
  const std::string hints = shell("xprop -id " + id + " _MOTIF_WM_HINTS _NET_WM_STATE");
  EXPECT_NE(hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
      << hints;  // no decorations
  const RunResult r = wait_binary(running, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// Reads what the program wrote on standard error until `text` shows up.
bool read_until(int fd, std::string& seen, const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[1024];
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Starts the overlay with options, lets frames run for run_for, then takes
// its display away: the program must end through its own shut-down, with
// status 1 and the pid file deleted. Returns what it wrote to stderr.
std::string run_until_display_lost(const Sandbox& box, const RunOptions& options,
                                   std::chrono::milliseconds run_for,
                                   const std::function<void()>& take_display_away) {
  Running running = start_binary(options);
  std::string err;
  // The hotkeys are registered once the window and its context exist.
  const bool started = read_until(running.err_fd, err, "[hotkey] Shift+F1", std::chrono::seconds(30));
  const auto pid_file = box.dir.path / "the-tarnwick-overlay.pid";
  EXPECT_TRUE(started) << err;
  EXPECT_TRUE(std::filesystem::exists(pid_file));
  std::this_thread::sleep_for(run_for);

  take_display_away();
  const RunResult r = wait_binary(running, std::chrono::seconds(20));
  err += r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << err;
  EXPECT_FALSE(std::filesystem::exists(pid_file));
  return err;
}

// The X server goes away under the running overlay (killed, without a word
// to its clients): the program ends through its own shut-down, with the
// "Error: {}" line, not through Xlib's exit.
TEST(DisplayLoss, KilledXServerEndsThroughTheNormalShutDown) {
  for (const char* mode : {"--windowed", "--overlay"}) {
    SCOPED_TRACE(mode);
    Sandbox box;
    const StartedXvfb server = start_xvfb();
    RunOptions options = box.options({mode, "--mock"});
    options.env["DISPLAY"] = ":" + server.number;
    const std::string err = run_until_display_lost(box, options, std::chrono::milliseconds(500), [&] {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, nullptr, 0);
    });
    EXPECT_NE(err.find("\nError: lost the connection to the X server \":" + server.number + "\"\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;  // not Xlib's own message and exit
  }
}

// The same on a Wayland session without X11: the compositor goes away under
// the window (the frame plugin's dispatch then spun inside SDL's event wait),
// and the program ends through its shut-down with the "Error: {}" line.
TEST(DisplayLoss, KilledWaylandCompositorEndsThroughTheNormalShutDown) {
  if (std::string(WESTON_TEST_SEAT_FILE).empty()) GTEST_SKIP() << "the weston test seat is not built";
  if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "weston is not installed";
  Sandbox box;
  const auto runtime = box.dir.path / "compositor";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string log = "--log=" + (box.dir.path / "weston.log").string();
  const std::string modules = std::string("--modules=") + WESTON_TEST_SEAT_FILE;
  const pid_t weston = fork();
  if (weston == 0) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    execlp("weston", "weston", "--backend=headless-backend.so", "--socket=wayland-loss",
           "--width=1280", "--height=1024", "--idle-time=0", modules.c_str(), log.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(weston, 0);
  const auto socket = runtime / "wayland-loss";
  for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) usleep(50000);
  ASSERT_TRUE(std::filesystem::exists(socket)) << file_text(box.dir.path / "weston.log");

  RunOptions options = box.options({"--overlay", "--mock"});
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = socket.string();
  // Frames run for 2 s, and the mock feed changes the picture meanwhile.
  const std::string err = run_until_display_lost(box, options, std::chrono::seconds(2), [&] {
    kill(weston, SIGTERM);
    waitpid(weston, nullptr, 0);
  });
  EXPECT_NE(err.find("\nError: the connection to the Wayland compositor was lost ("), std::string::npos)
      << err;
}

}  // namespace
