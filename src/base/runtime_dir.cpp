#include "base/runtime_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

std::optional<std::filesystem::path> session_runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || !utf8_well_formed(runtime) || blank(runtime)) return std::nullopt;
  return runtime;
}

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// $HOME when absolute, else the home the user database gives.
std::optional<std::filesystem::path> home_folder() {
  if (auto home = absolute_env("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::string system_message(int error) { return std::system_category().message(error); }

}  // namespace

std::expected<std::filesystem::path, std::string> runtime_folder() {
  if (auto runtime = session_runtime_dir()) return *runtime;
  std::filesystem::path state;
  if (auto xdg = absolute_env("XDG_STATE_HOME")) state = *xdg;
  else if (auto home = home_folder()) state = *home / ".local" / "state";
  else return std::unexpected(std::string("there is no XDG_RUNTIME_DIR and no home folder to keep the pid files in"));
  return state / "the-tarnwick-overlay";
}

std::expected<std::filesystem::path, std::string> prepare_runtime_folder() {
  auto folder = runtime_folder();
  if (!folder || session_runtime_dir()) return folder;
  const std::filesystem::path& path = *folder;
  // Missing levels are made private; levels that exist are left as they are.
  std::filesystem::path built;
  for (const auto& part : path) {
    built /= part;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("cannot create " + built.string() + ": " + system_message(errno));
    }
  }
  // A symbolic link planted in its place is not ours, wherever it leads.
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected(path.string() + " is not a directory");
  }
  if (info.st_uid != ::geteuid()) return std::unexpected(path.string() + " belongs to another user");
  if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return std::unexpected(path.string() + " is open to other users");
  }
  return folder;
}
