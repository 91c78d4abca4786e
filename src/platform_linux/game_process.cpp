#include "platform_linux/game_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/decimal.hpp"
#include "platform_linux/game_match.hpp"
#include "platform_linux/text_rules.hpp"

void read_command_line(std::uint32_t pid, std::string& text) {
  text.clear();
  // A pid that names no process is common (a window of another pid namespace
  // or host), and asking the kernel costs a third of a failed /proc open.
  // (No pid exceeds the signed range; kill would read it as a group.)
  if (pid > 0x7fffffffu) return;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return;
  char path[32] = "/proc/";
  char* end = std::to_chars(path + 6, path + sizeof path - 9, pid).ptr;
  std::memcpy(end, "/cmdline", 9);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  text.resize(std::max<std::size_t>(text.capacity(), 4096));
  std::size_t length = 0;
  ssize_t n = 0;
  for (;;) {
    if (length == text.size()) text.resize(text.size() * 2);
    n = ::read(fd, text.data() + length, text.size() - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(n == 0 ? length : 0);
}

bool runs_this_program(std::uint32_t pid) {
  if (pid == static_cast<std::uint32_t>(::getpid())) return true;
  if (pid > 0x7fffffffu) return false;
  static const auto own = [] {
    struct stat info{};
    return ::stat("/proc/self/exe", &info) == 0 ? std::optional(std::pair(info.st_dev, info.st_ino))
                                                : std::nullopt;
  }();
  if (!own) return false;
  char path[32] = "/proc/";
  char* end = std::to_chars(path + 6, path + sizeof path - 5, pid).ptr;
  std::memcpy(end, "/exe", 5);
  struct stat info{};
  return ::stat(path, &info) == 0 && std::pair(info.st_dev, info.st_ino) == *own;
}

bool game_process_runs() {
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return false;
  const std::string pattern = lower_lossy(game_match_pattern());
  const uid_t user = ::getuid();
  std::string command_line;
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::optional<std::uint64_t> pid = parse_decimal(entry->d_name);
    if (!pid || *pid == 0 || *pid > 0x7fffffffu) continue;
    // Another user's game is not the one in this session.
    struct stat info{};
    if (::fstatat(::dirfd(proc.get()), entry->d_name, &info, 0) != 0 || info.st_uid != user) continue;
    read_command_line(static_cast<std::uint32_t>(*pid), command_line);
    if (command_line_matches(command_line, pattern) && !runs_this_program(static_cast<std::uint32_t>(*pid))) {
      return true;
    }
  }
  return false;
}
