#pragma once
// Reading a small file whole (settings, the token file, /proc entries).
#include <filesystem>
#include <optional>
#include <string>

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);
