/*
 * Reads whole files, with or without limits on what is accepted. The two bounded readers open the
 * path first and then ask fstat about the descriptor, so type, size and owner belong to the very
 * file being read, even if the path is replaced meanwhile. One of them reduces refusals to an
 * empty result, the other classifies them for its caller.
 */
#include "base/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

// Sets no limit on size or file type, so a FIFO without a writer would block here.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return below.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Only an early refusal: /proc files report size 0, so the limit is enforced again in the loop.
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > max_bytes) return std::nullopt;  // grew while being read
  }
}

std::expected<std::string, FileUnread> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                       uid_t owner) {
  using Kind = FileUnread::Kind;
  const auto unread = [](Kind kind, std::string reason = {}) {
    return std::unexpected(FileUnread{.kind = kind, .reason = std::move(reason)});
  };
  // Reads errno when called, so call it before anything else can change it.
  const auto system_text = [] { return std::system_category().message(errno); };
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? unread(Kind::missing) : unread(Kind::other, system_text());
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unread(Kind::other, system_text());
  // Owner before type: another user's directory is reported as foreign, not as an irregular file.
  if (info.st_uid != owner) return unread(Kind::foreign);
  if (!S_ISREG(info.st_mode)) return unread(Kind::other, "it is not a regular file");
  const std::string too_large = fmt::format("it is over {} bytes", max_bytes);
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return unread(Kind::other, too_large);
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return unread(Kind::other, system_text());
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    // Exactly max_bytes is accepted; one byte more fails.
    if (content.size() > max_bytes) return unread(Kind::other, too_large);  // grew while being read
  }
}
