#pragma once
// What the process is given from outside as text: its environment and the
// name it was started under.
#include <optional>
#include <string>
#include <string_view>

// The environment variable as text; nothing when unset or not valid UTF-8.
std::optional<std::string> env_text(std::string_view name);

// The running executable's file name (ill-formed UTF-8 replaced), if it can be found.
std::optional<std::string> own_executable_name();

// The running executable's path, to start it again: after an upgrade replaced
// the file, the new one at the same path.
std::optional<std::string> own_executable_path();
