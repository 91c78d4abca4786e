// An overlay started with Steam's overlay renderer in LD_PRELOAD runs
// without it, and keeps every other preloaded library.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

std::string proc_file(int pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

TEST(SteamPreload, TheRunningOverlayHasNoRendererButKeepsTheOtherLibraries) {
  REQUIRE_X11_DISPLAY();
  // Paths, not string sums: g++ 12 at -O3 warns wrongly (array-bounds) on the
  // sum for some lengths of the build directory's path.
  const std::filesystem::path dir(PRELOAD_STANDIN_DIR);
  const std::string renderer = (dir / "gameoverlayrenderer.so").string();
  const std::string other = (dir / "libkeep_preload.so").string();
  TempDir runtime;
  TempDir data;
  std::map<std::string, std::optional<std::string>> env{
      {"XDG_RUNTIME_DIR", runtime.path.string()},
      {"APPDATA", data.path.string()}};
  set_preload(env, fmt::format("{}:{}", renderer, other));
  Running overlay = start_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "30000"}, .env = env});
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  TestDisplay display;
  // The window exists only after the program started again without it.
  ASSERT_TRUE(wait_until([&] { return find_overlay_window(*x11, display.c(), overlay.pid).has_value(); },
                         std::chrono::seconds(20)));
  const std::string maps = proc_file(overlay.pid, "maps");
  EXPECT_EQ(maps.find("gameoverlayrenderer.so"), std::string::npos);
  EXPECT_NE(maps.find("libkeep_preload.so"), std::string::npos);
  // What it starts (the browser, the watcher's overlays) inherits the cleaned list.
  const std::string environ = proc_file(overlay.pid, "environ");
  EXPECT_NE(environ.find(fmt::format("LD_PRELOAD={}", other) + '\0'), std::string::npos);

  kill(overlay.pid, SIGTERM);
  const RunResult ended = wait_binary(overlay, std::chrono::seconds(15));
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(std::filesystem::exists(runtime.path / "the-tarnwick-overlay.pid"))
      << "SIGTERM skipped the shut-down";
}
