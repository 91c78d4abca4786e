#include "platform_linux/watcher_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/decimal.hpp"
#include "platform_linux/single_instance.hpp"

namespace {

constexpr const char* watcher_file_name = "the-tarnwick-overlay-watch.pid";

std::optional<pid_t> pid_in(int fd) {
  char buffer[32];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return std::nullopt;
  const auto value = parse_decimal(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (!value || *value == 0 || *value > 0x7fffffff) return std::nullopt;
  return static_cast<pid_t>(*value);
}

}  // namespace

WatcherLock::WatcherLock(WatcherLock&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)) {}

WatcherLock::~WatcherLock() {
  if (fd < 0) return;
  // Deleted while still locked, so a new watcher never locks a file that is
  // about to disappear under it.
  ::unlink(path.c_str());
  ::close(fd);
}

std::expected<WatcherLock, std::variant<WatcherRuns, WatcherLockFailed>> acquire_watcher_lock() {
  using Failure = std::variant<WatcherRuns, WatcherLockFailed>;
  const auto directory = prepare_pid_file_directory();
  if (!directory) return std::unexpected(Failure(WatcherLockFailed{directory.error()}));
  const std::filesystem::path path = *directory / watcher_file_name;
  const auto failed = [&](const char* what) {
    return std::unexpected(Failure(WatcherLockFailed{
        std::string(what) + " " + path.string() + ": " + std::strerror(errno)}));
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    WatcherLock lock;
    lock.path = path;
    // O_NOFOLLOW and O_NONBLOCK: nothing planted in the directory (a link, a
    // FIFO) can redirect the write or hang the start.
    lock.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (lock.fd < 0) return failed("cannot open");
    struct stat info{};
    if (::fstat(lock.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
      ::close(std::exchange(lock.fd, -1));
      errno = EPERM;
      return failed("not a file of this user:");
    }
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const std::optional<pid_t> pid = pid_in(lock.fd);
      ::close(std::exchange(lock.fd, -1));
      if (error == EWOULDBLOCK) return std::unexpected(Failure(WatcherRuns{pid}));
      errno = error;
      return failed("cannot lock");
    }
    // The file may have been deleted by a watcher that ended between our open
    // and our lock: then the lock is on a file nobody else can find.
    struct stat now{};
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
      ::close(std::exchange(lock.fd, -1));
      continue;
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(lock.fd, 0) != 0 ||
        ::pwrite(lock.fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      return failed("cannot write");
    }
    return lock;
  }
  errno = EAGAIN;
  return failed("cannot lock");
}
