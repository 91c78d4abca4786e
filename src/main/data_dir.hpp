#pragma once
// The data directory: $APPDATA/The Tarnwick/Overlay when APPDATA is set (files
// stored there before rely on it), else the same components under the XDG data
// home ($XDG_DATA_HOME when absolute, else $HOME/.local/share). It holds the
// stored credentials and the map layer settings; with neither there is none.
#include <filesystem>
#include <optional>
#include <string_view>

// Path of a file in the data directory, or nothing when neither APPDATA nor a
// data home is available. Only builds the path: looks at no file and creates nothing.
std::optional<std::filesystem::path> app_data_path(std::string_view file_name);
