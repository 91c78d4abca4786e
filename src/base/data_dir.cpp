#include "base/data_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/diagnostic.hpp"
#include "base/read_file.hpp"
#include "base/xdg_dirs.hpp"

namespace {

constexpr std::size_t max_data_file_bytes = 64 * 1024;

// Whether path, if it exists, is another user's. What another user planted in
// a shared data home (a token, a folder) is neither read nor written into:
// the token would be theirs, and the one we write would land in their folder.
// Said once per path, on the first refusal.
void say_another_users(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> said;
  const std::scoped_lock lock(mutex);
  if (said.insert(path).second) {
    print_diagnostic(fmt::format("[data] {} belongs to another user; the overlay does not use it\n",
                                 path.string()));
  }
}

bool belongs_to_another_user(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || info.st_uid == ::geteuid()) return false;
  say_another_users(path);
  return true;
}

// The data directory and the file, neither another user's.
bool usable(const std::filesystem::path& file) {
  return !belongs_to_another_user(file.parent_path()) && !belongs_to_another_user(file);
}

// Creates each missing directory of `path` with mode 0700; directories that
// exist are left as they are, and may be links to folders elsewhere.
std::expected<void, std::string> make_private_directories(const std::filesystem::path& path) {
  if (auto made = create_private_folders(path); !made) return std::unexpected(made.error().error.message());
  if (!std::filesystem::is_directory(path)) return std::unexpected(std::string("not a directory"));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> app_data_path(std::string_view file_name) {
  std::filesystem::path base;
  if (auto appdata = absolute_env_path("APPDATA")) {
    base = std::move(*appdata);  // raw bytes
  } else if (auto home = xdg_data_home()) {
    base = std::move(*home);
  } else {
    return std::nullopt;
  }
  // operator/ inserts a separator only when the left side is non-empty and does not end in one.
  return base / "The Tarnwick" / "Overlay" / file_name;
}

std::optional<std::string> read_data_file(std::string_view file_name) {
  auto text = read_data_file_or_why(file_name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::expected<std::string, std::optional<std::string>> read_data_file_or_why(std::string_view file_name) {
  const auto path = app_data_path(file_name);
  if (!path || !usable(*path)) return std::unexpected(std::nullopt);
  auto text = read_owned_file(*path, max_data_file_bytes, ::geteuid());
  if (text) return std::move(*text);
  switch (text.error().kind) {
    case FileUnread::Kind::missing:
      return std::unexpected(std::nullopt);
    case FileUnread::Kind::foreign:
      say_another_users(*path);  // where the link leads is not ours either
      return std::unexpected(std::nullopt);
    case FileUnread::Kind::other:
      break;
  }
  return std::unexpected(std::move(text.error().reason));
}

std::expected<void, std::string> save_data_file(std::string_view file_name, std::string_view text,
                                                const ReplaceOptions& options) {
  const auto path = app_data_path(file_name);
  if (!path) return std::unexpected(std::string("APPDATA is unavailable"));
  const std::filesystem::path parent = path->parent_path();
  if (parent.empty()) return std::unexpected(std::string("invalid data directory"));
  if (auto made = make_private_directories(parent); !made) return made;
  if (!usable(*path)) return std::unexpected(parent.string() + " belongs to another user");
  return replace_file(*path, text, options);
}

void remove_data_file(std::string_view file_name) {
  const auto path = app_data_path(file_name);
  if (!path || !usable(*path)) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}
