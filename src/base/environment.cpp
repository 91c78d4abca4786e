/*
 * Reads environment variables and the /proc/self/exe link, turning absence or failure into an
 * empty optional instead of an exception.
 */
#include "base/environment.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"

std::optional<std::string> env_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // The null test comes first because a string_view cannot be built from null.
  if (value == nullptr || !utf8_well_formed(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> own_executable_name() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !path.has_filename()) return std::nullopt;
  return utf8_lossy(path.filename().native());
}

std::optional<std::string> own_executable_path() {
  std::error_code error;
  // On failure read_symlink gives an empty path, so error can be tested afterwards.
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || path.empty()) return std::nullopt;
  // Replaced by an upgrade: the kernel names the old file this way.
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}
