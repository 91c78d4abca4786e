#include "app/autostart.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/file_replace.hpp"

namespace {

constexpr std::string_view entry_name = "the-tarnwick-overlay.desktop";

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// A desktop entry's string value: backslash and control characters escaped.
std::string escape_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Creates the missing folders of path, each private as the base directory
// rules ask of folders they create.
std::expected<void, std::string> make_folders(const std::filesystem::path& path) {
  std::filesystem::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(fmt::format("cannot create {}: {}", partial.string(), std::strerror(errno)));
    }
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path() {
  std::filesystem::path config;
  if (auto xdg = absolute_env("XDG_CONFIG_HOME")) config = *xdg;
  else if (auto home = absolute_env("HOME")) config = *home / ".config";
  else return std::nullopt;
  return config / "autostart" / entry_name;
}

std::string desktop_exec_argument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  for (const char c : argument) {
    if (c == '%') arg += '%';  // a literal percent sign is doubled
    arg += c;
  }
  if (!arg.empty() && arg.find_first_of(reserved) == std::string::npos) return arg;
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string autostart_entry_text(std::string_view program_path) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=The Tarnwick Overlay watcher\n"
      "Comment=Shows the overlay over The Isle while the game runs\n"
      "Exec={} --watch\n"
      "TryExec={}\n"
      "Icon=the-tarnwick-overlay\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n",
      escape_value(desktop_exec_argument(program_path)), escape_value(program_path));
}

std::expected<std::string, std::string> change_autostart(bool on, std::string_view program_path) {
  const std::optional<std::filesystem::path> path = autostart_entry_path();
  if (!path) return std::unexpected(std::string("no HOME or XDG_CONFIG_HOME to keep the autostart entry in"));
  if (!on) {
    if (::unlink(path->c_str()) == 0) return fmt::format("autostart off: removed {}", path->string());
    if (errno == ENOENT) return fmt::format("autostart off: there was no {}", path->string());
    return std::unexpected(fmt::format("cannot remove {}: {}", path->string(), std::strerror(errno)));
  }
  if (auto made = make_folders(path->parent_path()); !made) return std::unexpected(made.error());
  if (auto written = replace_file(*path, autostart_entry_text(program_path), {.mode = 0644});
      !written) {
    return std::unexpected(fmt::format("cannot write {}: {}", path->string(), written.error()));
  }
  return fmt::format("autostart on: {} starts the watcher at login", path->string());
}
