/*
 * Opens and checks a pid file, then reads and rewrites it through the one descriptor a PidFile
 * owns. open_pid_file records device and inode, which still_named_by later compares with whatever
 * the path names by then. Reads and writes give explicit offsets, so none depends on the file
 * position.
 */
#include "platform_linux/pid_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace {

std::string errno_text() { return std::system_category().message(errno); }

}  // namespace

// The source is left with -1, so only one of the two destructors closes the descriptor.
PidFile::PidFile(PidFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), device(other.device), inode(other.inode) {}

PidFile::~PidFile() {
  if (fd >= 0) ::close(fd);
}

int PidFile::release() { return std::exchange(fd, -1); }

std::expected<PidFile, std::string> open_pid_file(const std::filesystem::path& path) {
  PidFile file;
  // O_NOFOLLOW: a symbolic link must not make us overwrite a file it points at.
  // O_NONBLOCK: a planted FIFO must not hang the start.
  file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (file.fd < 0) {
    return std::unexpected(fmt::format("cannot open the pid file {}: {}", path.string(), errno_text()));
  }
  struct stat info{};
  // The checks ask the descriptor, not the path, so they describe the very file that was opened.
  // Each early return closes it through PidFile's destructor.
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::unexpected(fmt::format("the pid file {} is not a regular file", path.string()));
  }
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(fmt::format("the pid file {} belongs to another user", path.string()));
  }
  if ((info.st_mode & 0077) != 0) (void)::fchmod(file.fd, 0600);
  file.device = info.st_dev;
  file.inode = info.st_ino;
  return file;
}

bool still_named_by(const PidFile& file, const std::filesystem::path& path) {
  struct stat now{};
  // An inode number is unique only within its device, so both must match.
  return ::stat(path.c_str(), &now) == 0 && now.st_ino == file.inode && now.st_dev == file.device;
}

std::optional<std::string> pid_file_text(const PidFile& file) {
  std::string content;
  char buffer[256];
  for (;;) {
    // The bytes read so far are the next offset; a read of 0 marks the end.
    const ssize_t n = ::pread(file.fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > 4096) return std::nullopt;  // no pid file is this long
  }
}

std::expected<void, std::string> write_own_pid(const PidFile& file, const std::filesystem::path& path) {
  const std::string pid = std::to_string(::getpid());
  // Emptied first: writing "678" over "12345" would otherwise leave "67845".
  if (::ftruncate(file.fd, 0) != 0 ||
      ::pwrite(file.fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    return std::unexpected(fmt::format("cannot write the pid file {}: {}", path.string(), errno_text()));
  }
  return {};
}
