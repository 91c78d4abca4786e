#include "base/environment.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"

std::optional<std::string> env_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !utf8_well_formed(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> own_executable_name() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !path.has_filename()) return std::nullopt;
  return utf8_lossy(path.filename().native());
}
