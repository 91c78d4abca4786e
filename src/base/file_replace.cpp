#include "base/file_replace.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/decimal.hpp"

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

// Closes the descriptor and, until disarmed, deletes the temporary file.
struct TempFile {
  int fd = -1;
  std::filesystem::path path;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Exclusive creation: an existing name (a planted link, or our own leftover
// from an earlier process with the same id) is removed and creation retried
// once; unlink removes a link itself, never its target.
int create_exclusive(const std::filesystem::path& path, mode_t mode) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST || attempt > 0) return fd;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

// Removes "<name>.<pid>.tmp" files whose process no longer exists. A live
// process (another writer, or a reused id) keeps its file.
void remove_stale_temps(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".";
  constexpr std::string_view suffix = ".tmp";
  std::error_code error;
  std::filesystem::directory_iterator entries(path.parent_path(), error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - suffix.size());
    const auto number = parse_decimal(digits);
    if (!number || *number == 0 || *number > 0x7FFFFFFF) continue;
    const auto pid = static_cast<pid_t>(*number);
    if (pid == ::getpid()) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

}  // namespace

std::filesystem::path replace_temp_path(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += fmt::format(".{}.tmp", ::getpid());
  return temp;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text,
                                              const ReplaceOptions& options) {
  remove_stale_temps(path);
  TempFile temp;
  const std::filesystem::path temp_path = replace_temp_path(path);
  temp.fd = create_exclusive(temp_path, options.mode);
  if (temp.fd < 0) return std::unexpected(system_text(errno));
  temp.path = temp_path;
  // A private file stays private whatever the umask left of the mode.
  if (options.mode == 0600 && ::fchmod(temp.fd, 0600) != 0) return std::unexpected(system_text(errno));
  if (auto written = write_all(temp.fd, text); !written) return written;
  if (options.durable && ::fsync(temp.fd) != 0) return std::unexpected(system_text(errno));
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) return std::unexpected(system_text(errno));
  if (::rename(temp.path.c_str(), path.c_str()) != 0) return std::unexpected(system_text(errno));
  temp.path.clear();
  if (options.durable) {
    // Makes the rename itself durable; the file is already in place if this fails.
    if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  }
  return {};
}
