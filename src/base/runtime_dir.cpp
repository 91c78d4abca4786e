#include "base/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/xdg_dirs.hpp"

namespace {

// Why the folder is not one only this user can write to; nothing when it is.
std::optional<std::string> not_private(const std::filesystem::path& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return "does not exist";
  if (!S_ISDIR(info.st_mode)) return "is not a directory";
  if (info.st_uid != ::geteuid()) return fmt::format("belongs to another user (uid {})", info.st_uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by other users";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> runtime_dir_passed_over() {
  const auto runtime = xdg_runtime_dir();
  if (!runtime) return std::nullopt;
  return not_private(*runtime);
}

std::expected<std::filesystem::path, std::string> runtime_folder() {
  if (auto runtime = xdg_runtime_dir(); runtime && !not_private(*runtime)) return *runtime;
  if (auto state = xdg_state_home()) return *state / "the-tarnwick-overlay";
  return std::unexpected(std::string("there is no XDG_RUNTIME_DIR and no home folder to keep the pid files in"));
}

std::expected<std::filesystem::path, std::string> prepare_runtime_folder() {
  auto folder = runtime_folder();
  if (!folder || (xdg_runtime_dir() && !runtime_dir_passed_over())) return folder;
  // Missing levels are made private; levels that exist are left as they are,
  // but the folder itself must be ours alone: a link planted in its place is
  // not ours, wherever it leads.
  if (auto made = create_private_folders(*folder); !made) return std::unexpected(describe(made.error()));
  if (auto checked = check_private_folder(*folder); !checked) return std::unexpected(checked.error());
  return folder;
}
