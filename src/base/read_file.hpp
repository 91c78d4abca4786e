#pragma once
// Reading a small file whole (settings, the token file, /proc entries).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A regular file of at most max_bytes read whole; nothing for anything else
// (a FIFO, which would block, a device, a directory, a larger file).
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);
