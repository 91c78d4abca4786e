// The settings and token files under kill -9: a helper saves one of them over
// and over and is killed at random moments; afterwards the file always reads
// back as exactly one of the two values, and at most one temporary file (the
// one of the process killed last) is left beside it.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "map/map_layers.hpp"
#include "service/credentials.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "helper_programs/save_storm_values.hpp"

namespace {

constexpr int kills = 200;

struct StormFile {
  const char* mode;       // the helper's mode
  const char* file_name;  // in the data directory
  unsigned file_mode;     // the permission bits every file of the kind must have (0: any)
  std::string text_a;
  std::string text_b;
};

std::filesystem::path data_dir(const TempDir& appdata) {
  return appdata.path / "The Tarnwick" / "Overlay";
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 07777;
}

// Waits for the helper's first line, which it writes after its first save.
bool wait_for_first_save(const Running& running) {
  pollfd fd{running.out_fd, POLLIN, 0};
  if (::poll(&fd, 1, 10000) != 1) return false;
  char line[16];
  return ::read(running.out_fd, line, sizeof line) > 0;
}

struct StormOutcome {
  int mid_save = 0;  // kills that left the killed process's temporary file
  int checked = 0;
};

StormOutcome storm(const StormFile& kind) {
  TempDir appdata;
  const std::filesystem::path dir = data_dir(appdata);
  const std::filesystem::path file = dir / kind.file_name;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 6000);
  StormOutcome outcome;
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    Running helper = start_binary({.args = {kind.mode},
                                   .env = {{"APPDATA", appdata.path.string()}},
                                   .program = SAVE_STORM_BINARY});
    const bool saving = wait_for_first_save(helper);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(helper.pid, SIGKILL);
    const RunResult result = wait_binary(helper, std::chrono::seconds(10));
    EXPECT_TRUE(saving) << result.err;
    if (!saving) return outcome;

    // Exactly the old or the new text, and it parses strictly.
    const std::string text = file_text(file);
    EXPECT_TRUE(text == kind.text_a || text == kind.text_b) << text;
    if (std::string_view(kind.mode) == "settings") {
      const auto layers = parse_map_layers(text);
      EXPECT_TRUE(layers == storm_values::settings_a() || layers == storm_values::settings_b());
    } else {
      const auto auth = read_stored_auth(text);
      EXPECT_TRUE(auth.has_value()) << auth.error();
      if (auth) {
        EXPECT_TRUE(auth->token == storm_values::token_a || auth->token == storm_values::token_b);
        EXPECT_EQ(auth->me_url, storm_values::feed_url);
      }
    }
    // Beside it at most the temporary file of the process just killed.
    int others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (kind.file_mode != 0) {
        EXPECT_EQ(mode_of(entry.path()), kind.file_mode) << entry.path();
      }
      if (entry.path() == file) continue;
      ++others;
      EXPECT_EQ(entry.path().filename().string(),
                std::string(kind.file_name) + "." + std::to_string(helper.pid) + ".tmp");
    }
    EXPECT_LE(others, 1);
    outcome.mid_save += others;
    ++outcome.checked;
    if (::testing::Test::HasFailure()) return outcome;
  }
  return outcome;
}

TEST(CrashSafeFiles, SettingsSurviveKillsDuringASaveStorm) {
  const StormOutcome outcome =
      storm({"settings", "overlay-settings.json", 0, map_layers_text(storm_values::settings_a()),
             map_layers_text(storm_values::settings_b())});
  EXPECT_EQ(outcome.checked, kills);
  RecordProperty("mid_save_kills", outcome.mid_save);
  std::printf("settings: %d kills, %d of them mid-save\n", outcome.checked, outcome.mid_save);
}

TEST(CrashSafeFiles, TokenSurvivesKillsDuringASaveStorm) {
  const StormOutcome outcome = storm(
      {"token", "overlay-auth.json", 0600,
       render_stored_auth({.token = storm_values::token_a, .me_url = storm_values::feed_url}).value(),
       render_stored_auth({.token = storm_values::token_b, .me_url = storm_values::feed_url}).value()});
  EXPECT_EQ(outcome.checked, kills);
  RecordProperty("mid_save_kills", outcome.mid_save);
  std::printf("token: %d kills, %d of them mid-save\n", outcome.checked, outcome.mid_save);
}

// The token file is private from the moment it exists: every file the save
// creates is created with mode 0600 (not created wider and narrowed later,
// which would let another user open it in between). The settings save is the
// contrast that shows the report sees the modes asked for.
TEST(CrashSafeFiles, TokenFileIsCreatedPrivate) {
  TempDir appdata;
  const RunOptions options{.args = {"token-once"}, .env = {{"APPDATA", appdata.path.string()}},
                           .program = SAVE_STORM_BINARY};
  const RunResult token = run_binary(options);
  ASSERT_EQ(token.status, 0) << token.err;
  int created = 0;
  std::istringstream lines(token.err);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("create overlay-auth.json")) continue;
    ++created;
    EXPECT_TRUE(line.ends_with(" 600")) << line;
  }
  EXPECT_GE(created, 1) << token.err;
  EXPECT_EQ(mode_of(data_dir(appdata) / "overlay-auth.json"), 0600u);

  RunOptions settings_options = options;
  settings_options.args = {"settings-once"};
  const RunResult settings = run_binary(settings_options);
  ASSERT_EQ(settings.status, 0) << settings.err;
  EXPECT_NE(settings.err.find("create overlay-settings.json." ), std::string::npos) << settings.err;
  EXPECT_NE(settings.err.find(" 666\n"), std::string::npos) << settings.err;
}

}  // namespace
