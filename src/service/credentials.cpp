#include "service/credentials.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/data_dir.hpp"
#include "service/json_reader.hpp"

namespace json_read {
template <>
struct Record<StoredAuth> {
  static constexpr std::array fields{
      required<&StoredAuth::token>("token"),
      required<&StoredAuth::me_url>("me_url"),
  };
};
}  // namespace json_read

namespace {

constexpr std::string_view auth_file_name = "overlay-auth.json";

std::string system_text(int error) { return std::system_category().message(error); }

// Closes the descriptor and, until disarmed, deletes the temporary file.
struct TempFile {
  int fd = -1;
  std::string path;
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

}  // namespace

std::expected<std::string, std::string> render_stored_auth(const StoredAuth& auth) {
  try {
    return "{\n  \"token\": " + nlohmann::json(auth.token).dump() + ",\n  \"me_url\": " +
           nlohmann::json(auth.me_url).dump() + "\n}\n";
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));  // e.g. invalid UTF-8
  }
}

std::expected<StoredAuth, std::string> read_stored_auth(std::string_view text) {
  return json_read::read_document<StoredAuth>(text);
}

std::optional<std::string> load_stored_token(std::string_view feed_url) {
  const auto path = app_data_path(auth_file_name);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  auto auth = read_stored_auth(text);
  if (!auth || auth->me_url != feed_url) return std::nullopt;
  return std::move(auth->token);
}

std::expected<void, std::string> save_stored_token(std::string_view feed_url, std::string_view token) {
  const auto path = app_data_path(auth_file_name);
  if (!path) return std::unexpected(std::string("APPDATA is unavailable"));
  const std::filesystem::path parent = path->parent_path();
  if (parent.empty()) return std::unexpected(std::string("invalid auth path"));
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::unexpected(error.message());
  const auto text = render_stored_auth({.token = std::string(token), .me_url = std::string(feed_url)});
  if (!text) return std::unexpected(text.error());

  // A new file, 0600 from its first byte (mkostemp opens with O_CREAT|O_EXCL
  // and that mode), in the same directory so the rename is atomic.
  TempFile temp;
  std::string pattern = (parent / ".overlay-auth.json.XXXXXX").string();
  temp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (temp.fd < 0) return std::unexpected(system_text(errno));
  temp.path = pattern;
  if (::fchmod(temp.fd, 0600) != 0) return std::unexpected(system_text(errno));
  if (auto written = write_all(temp.fd, *text); !written) return written;
  if (::fsync(temp.fd) != 0) return std::unexpected(system_text(errno));
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) return std::unexpected(system_text(errno));
  if (::rename(temp.path.c_str(), path->c_str()) != 0) return std::unexpected(system_text(errno));
  temp.path.clear();
  // Make the rename itself durable; the file is already in place if this fails.
  if (const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

void clear_stored_token() {
  const auto path = app_data_path(auth_file_name);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}
