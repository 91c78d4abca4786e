#include "app/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/file_replace.hpp"
#include "base/utf8.hpp"
#include "base/xdg_dirs.hpp"

namespace {

constexpr std::string_view entry_name = "the-tarnwick-overlay.desktop";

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
  if (auto made = create_private_folders(path); !made) return std::unexpected(describe(made.error()));
  return {};
}

// Whether an entry can name the path as it is: a desktop entry is UTF-8
// text, and GLib's launcher looks for the program before it turns "%%" back
// into "%", so it does not find a program whose path holds "%".
bool entry_can_name(std::string_view path) {
  return utf8_well_formed(path) && path.find('%') == std::string_view::npos;
}

// For a program the entry cannot name: a link to it in the XDG data home.
std::optional<std::filesystem::path> program_link_path() {
  const auto data = xdg_data_home();
  if (!data) return std::nullopt;
  return *data / "the-tarnwick-overlay" / "the-tarnwick-overlay";
}

// Points the link at the program, replacing an older link in one step.
std::expected<void, std::string> place_link(const std::filesystem::path& link, std::string_view program) {
  if (auto made = make_folders(link.parent_path()); !made) return made;
  const std::filesystem::path temporary = link.string() + ".new";
  ::unlink(temporary.c_str());
  if (::symlink(std::string(program).c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), link.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(fmt::format("cannot link {} to the program: {}", link.string(), std::strerror(error)));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path() {
  const auto config = xdg_config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / entry_name;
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
  const std::optional<std::filesystem::path> link = program_link_path();
  if (!on) {
    if (link) ::unlink(link->c_str());  // made for a program the entry could not name
    if (::unlink(path->c_str()) == 0) return fmt::format("autostart off: removed {}", path->string());
    if (errno == ENOENT) return fmt::format("autostart off: there was no {}", path->string());
    return std::unexpected(fmt::format("cannot remove {}: {}", path->string(), std::strerror(errno)));
  }
  std::string named(program_path);
  if (!entry_can_name(program_path)) {
    if (!link || !entry_can_name(link->string())) {
      return std::unexpected(fmt::format(
          "a desktop entry cannot name {} (it holds \"%\" or is not UTF-8), and there is no folder "
          "for a link to it",
          program_path));
    }
    if (auto linked = place_link(*link, program_path); !linked) return std::unexpected(linked.error());
    named = link->string();
  }
  if (auto made = make_folders(path->parent_path()); !made) return std::unexpected(made.error());
  if (auto written = replace_file(*path, autostart_entry_text(named), {.mode = 0644});
      !written) {
    return std::unexpected(fmt::format("cannot write {}: {}", path->string(), written.error()));
  }
  return fmt::format("autostart on: {} starts the watcher at login", path->string());
}
