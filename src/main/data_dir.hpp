#pragma once
// The data directory: $APPDATA/The Tarnwick/Overlay. It holds the stored
// credentials and the map layer settings; without APPDATA there is none.
#include <filesystem>
#include <optional>
#include <string_view>

// Path of a file in the data directory, or nothing when APPDATA is not set.
// Only builds the path: looks at no file and creates nothing.
std::optional<std::filesystem::path> app_data_path(std::string_view file_name);
