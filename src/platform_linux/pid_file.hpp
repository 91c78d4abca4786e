#pragma once
// The steps both pid files (the overlay's and the watcher's) take: opened
// without following a link or blocking on a FIFO, a regular file of this user
// only, checked after its lock to be the file the path still names, and
// holding our pid. The policy around the lock is each caller's.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

struct PidFile {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  PidFile() = default;
  PidFile(PidFile&& other) noexcept;
  PidFile& operator=(PidFile&&) = delete;
  ~PidFile();  // closes the file, which lets its lock go
  int release();  // the descriptor, now the caller's
};

// The error names the file and what is wrong: "cannot open the pid file {}: {}",
// "the pid file {} is not a regular file", "the pid file {} belongs to another user".
std::expected<PidFile, std::string> open_pid_file(const std::filesystem::path& path);

// Whether path still names the file that was opened: a holder that ended
// between our open and our lock may have deleted it, and a lock on a file
// nobody else can find guards nothing.
bool still_named_by(const PidFile& file, const std::filesystem::path& path);

// The file's text, when it is readable and short enough for a pid file.
std::optional<std::string> pid_file_text(const PidFile& file);

// Replaces the file's text with our pid; the error is "cannot write the pid file {}: {}".
std::expected<void, std::string> write_own_pid(const PidFile& file, const std::filesystem::path& path);
