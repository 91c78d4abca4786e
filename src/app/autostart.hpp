#pragma once
// The XDG autostart entry that starts the watcher at login:
// $XDG_CONFIG_HOME/autostart/the-tarnwick-overlay.desktop, with ~/.config
// when XDG_CONFIG_HOME is unset or not absolute. A program whose path the
// entry cannot name (not UTF-8, or holding "%") is started through a link to
// it, "the-tarnwick-overlay/the-tarnwick-overlay" in the XDG data home.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

std::optional<std::filesystem::path> autostart_entry_path();

// One argument of an Exec line, quoted and escaped as desktop entries ask.
std::string desktop_exec_argument(std::string_view argument);

// The entry's text for the program at program_path.
std::string autostart_entry_text(std::string_view program_path);

// Adds (on) or removes (off) the entry; the line to print, or the error.
std::expected<std::string, std::string> change_autostart(bool on, std::string_view program_path);
