#pragma once
// Reading a small file whole (settings, the token file, /proc entries).
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A regular file of at most max_bytes read whole; nothing for anything else
// (a FIFO, which would block, a device, a directory, a larger file).
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Why read_owned_file did not read a file.
struct FileUnread {
  enum class Kind { missing, foreign, other } kind = Kind::other;
  std::string reason;  // for other: "it is not a regular file", "it is over 65536 bytes", the system's text
};

// As read_regular_file, for a file of the given owner only, with why it was
// not read. The owner is the opened file's: a link is followed, to a file of
// that owner.
std::expected<std::string, FileUnread> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                       uid_t owner);
