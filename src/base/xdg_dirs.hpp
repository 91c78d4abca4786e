#pragma once
// The XDG base directories as the program reads them, and the private
// folders it makes in them. A variable that should hold an absolute path
// is ignored when it is unset, empty or relative (the base directory rules
// say so: a relative path would resolve against the working directory, the
// game's folder under Steam); HOME is read the same way. Only names paths,
// except create_private_folders and check_private_folder.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The variable's value when it starts with "/", as its bytes are; else nothing.
std::optional<std::filesystem::path> absolute_env_path(const char* name);

// $XDG_DATA_HOME, else $HOME/.local/share; nothing without either.
std::optional<std::filesystem::path> xdg_data_home();

// $XDG_CONFIG_HOME, else $HOME/.config; nothing without either.
std::optional<std::filesystem::path> xdg_config_home();

// $XDG_STATE_HOME, else .local/state in the home: $HOME, or without it the
// home the user database gives; nothing without any.
std::optional<std::filesystem::path> xdg_state_home();

// $XDG_RUNTIME_DIR when it is absolute and valid UTF-8, as it is given: the
// session's own folder (whether it is this user's is for its user to check).
std::optional<std::filesystem::path> xdg_runtime_dir();

// A level of a folder that could not be created, and why.
struct FolderFault {
  std::filesystem::path path;
  std::error_code error;
};
// "cannot create <path>: <why>"
std::string describe(const FolderFault& fault);

// Creates each missing level of path with mode 0700 (the base directory
// rules ask it of folders they create; the umask can only take more away).
// Levels that exist are left as they are.
std::expected<void, FolderFault> create_private_folders(const std::filesystem::path& path);

// Whether path is a folder of this user's that no one else may enter: a
// real folder, not a symbolic link wherever it leads, owned by this user,
// and closed to others (one that is open is closed now). The error is one
// sentence naming the path.
std::expected<void, std::string> check_private_folder(const std::filesystem::path& path);
