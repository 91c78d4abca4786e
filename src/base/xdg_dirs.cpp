/*
 * Resolves base directories from the environment and prepares private folders. Each XDG lookup
 * tries its own variable first and then, except for the runtime directory, builds a path under the
 * home. Creating and checking are separate steps: create_private_folders accepts whatever already
 * exists, so check_private_folder has to follow it to judge the final folder.
 */
#include "base/xdg_dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace {

// $HOME, else the home the user database gives, when absolute.
std::optional<std::filesystem::path> home_or_user_database() {
  if (auto home = absolute_env_path("HOME")) return home;
  // Holds the strings that entry points to, so it must outlive the use of pw_dir; the returned
  // path is a copy.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, as its first character is the terminator.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_data_home() {
  if (auto set = absolute_env_path("XDG_DATA_HOME")) return set;
  if (auto home = absolute_env_path("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_config_home() {
  if (auto set = absolute_env_path("XDG_CONFIG_HOME")) return set;
  if (auto home = absolute_env_path("HOME")) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_state_home() {
  if (auto set = absolute_env_path("XDG_STATE_HOME")) return set;
  // Unlike the data and config homes, this one can still be found without HOME.
  if (auto home = home_or_user_database()) return *home / ".local" / "state";
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_runtime_dir() {
  auto runtime = absolute_env_path("XDG_RUNTIME_DIR");
  if (!runtime || !utf8_well_formed(runtime->native())) return std::nullopt;
  return runtime;
}

std::string describe(const FolderFault& fault) {
  return "cannot create " + fault.path.string() + ": " + fault.error.message();
}

std::expected<void, FolderFault> create_private_folders(const std::filesystem::path& path) {
  std::filesystem::path built;
  for (const auto& part : path) {
    // An absolute path starts with "/", which exists, and grows by one level per pass.
    built /= part;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(FolderFault{.path = built, .error = {errno, std::system_category()}});
    }
  }
  return {};
}

std::expected<void, std::string> check_private_folder(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected(path.string() + " is not a directory");
  }
  if (info.st_uid != ::geteuid()) return std::unexpected(path.string() + " belongs to another user");
  // Mode 0755 leaves 0055 under the mask, so it is tightened to 0700; a folder already at 0700
  // needs no call.
  if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return std::unexpected(path.string() + " is open to other users");
  }
  return {};
}
