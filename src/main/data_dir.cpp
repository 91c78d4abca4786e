#include "main/data_dir.hpp"

#include <cstdlib>

std::optional<std::filesystem::path> app_data_path(std::string_view file_name) {
  const char* appdata = std::getenv("APPDATA");  // raw bytes; an empty value counts as set
  if (appdata == nullptr) return std::nullopt;
  // operator/ inserts a separator only when the left side is non-empty and does not end in one.
  return std::filesystem::path(appdata) / "The Tarnwick" / "Overlay" / file_name;
}
