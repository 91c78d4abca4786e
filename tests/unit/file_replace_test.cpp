// The safe forms of the two saved files (settings and token): each is replaced
// whole through a rename, never written through a planted link, and temporary
// files of processes that died mid-save do not pile up.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/file_replace.hpp"
#include "map/map_layers.hpp"
#include "service/credentials.hpp"
#include "support/temp_dir.hpp"

namespace {

struct SavedFile {
  const char* name;
  std::function<bool(int)> save;  // saves the n-th value
};

const SavedFile saved_files[] = {
    {"overlay-settings.json",
     [](int n) {
       MapLayerVisibility layers;
       layers.detail_opacity = 0.25f + 0.125f * static_cast<float>(n);
       return save_map_layers(layers).has_value();
     }},
    {"overlay-auth.json",
     [](int n) { return save_stored_token("https://h/api/overlay/me", "token-" + std::to_string(n)).has_value(); }},
};

class SavedFiles : public ::testing::TestWithParam<SavedFile> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("APPDATA")) saved_env_ = old;
    setenv("APPDATA", dir_.path.c_str(), 1);
    std::filesystem::create_directories(data_dir());
  }
  void TearDown() override {
    if (saved_env_) setenv("APPDATA", saved_env_->c_str(), 1);
    else unsetenv("APPDATA");
  }
  std::filesystem::path data_dir() const { return dir_.path / "The Tarnwick" / "Overlay"; }
  std::filesystem::path file() const { return data_dir() / GetParam().name; }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(data_dir()),
                                                  std::filesystem::directory_iterator()));
  }

  TempDir dir_;
  std::optional<std::string> saved_env_;
};

// A second name for the old file (as a reader that opened it has) still shows
// the old content after a save: the new content went into a new file that was
// renamed over it. A save that truncated and rewrote the file would change it.
TEST_P(SavedFiles, SaveReplacesTheFileInsteadOfRewritingIt) {
  ASSERT_TRUE(GetParam().save(1));
  const std::string old_text = file_text(file());
  const std::filesystem::path old_view = dir_.path / "old-view";
  std::filesystem::create_hard_link(file(), old_view);
  ASSERT_TRUE(GetParam().save(2));
  EXPECT_EQ(file_text(old_view), old_text);
  EXPECT_NE(file_text(file()), old_text);
  EXPECT_EQ(entries(), 1u);
}

// Links planted at the file's name or at the temporary name are never
// written through.
TEST_P(SavedFiles, PlantedLinksAreNotFollowed) {
  TempDir elsewhere;
  const std::filesystem::path victim = elsewhere.path / "victim";
  write_file(victim, "keep me");

  std::filesystem::create_symlink(victim, file());
  ASSERT_TRUE(GetParam().save(1));
  EXPECT_EQ(file_text(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(file()));

  const std::filesystem::path temp = replace_temp_path(file());
  std::filesystem::create_symlink(victim, temp);
  ASSERT_TRUE(GetParam().save(2));
  EXPECT_EQ(file_text(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
  EXPECT_EQ(entries(), 1u);
}

// Temporary files of processes that are gone are removed; those of a live
// process (a save in progress elsewhere) and unrelated names are kept.
TEST_P(SavedFiles, TemporaryFilesOfDeadProcessesAreRemoved) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const std::string name = GetParam().name;
  const std::filesystem::path stale = data_dir() / (name + "." + std::to_string(dead) + ".tmp");
  const std::filesystem::path live = data_dir() / (name + "." + std::to_string(getppid()) + ".tmp");
  const std::filesystem::path other = data_dir() / (name + ".backup.tmp");
  for (const auto& path : {stale, live, other}) write_file(path, "{\"cut");
  ASSERT_TRUE(GetParam().save(1));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(entries(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Files, SavedFiles, ::testing::ValuesIn(saved_files),
                         [](const auto& info) {
                           return std::string(info.param.name[8] == 's' ? "settings" : "token");
                         });

}  // namespace
