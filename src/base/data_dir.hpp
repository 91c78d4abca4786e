#pragma once
// The data directory: $APPDATA/The Tarnwick/Overlay when APPDATA is an
// absolute path (files stored there before rely on it), else the same
// components under the XDG data home ($XDG_DATA_HOME when absolute, else
// $HOME/.local/share). A relative or empty APPDATA is ignored: it would
// resolve against the working directory, the game's folder under Steam. It
// holds the stored credentials, the map layer settings and the windows'
// layout; with neither there is none.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_replace.hpp"

// Path of a file in the data directory, or nothing when neither APPDATA nor a
// data home is available. Only builds the path: looks at no file and creates nothing.
std::optional<std::filesystem::path> app_data_path(std::string_view file_name);

// Neither the data directory nor a file in it is used when another user owns
// it (a shared data home): it is refused with one "[data]" line per path.

// A file of the data directory read whole; nothing when there is no data
// directory, the file cannot be read, is not a regular file or is over 64 KiB
// (the settings and the token file are a few hundred bytes).
std::optional<std::string> read_data_file(std::string_view file_name);

// The same, saying why a file that is there was not read: nothing for a
// missing file (or no data directory) and for another user's (the "[data]"
// line has said it; a link to another user's file counts as theirs), else
// one sentence.
std::expected<std::string, std::optional<std::string>> read_data_file_or_why(std::string_view file_name);

// Replaces a file of the data directory whole (see replace_file), creating
// the directory first (each missing level 0700: it holds the access token). "APPDATA is unavailable" when there is no data directory.
std::expected<void, std::string> save_data_file(std::string_view file_name, std::string_view text,
                                                const ReplaceOptions& options);

// Deletes a file of the data directory; failures are ignored.
void remove_data_file(std::string_view file_name);
