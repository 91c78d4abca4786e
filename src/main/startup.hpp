#pragma once
// The whole run of the program, from the command line to the exit status.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// args excludes the program name.
int run_program(const std::vector<std::string>& args);

// The environment variable as text; nothing when unset or not valid UTF-8.
std::optional<std::string> env_text(std::string_view name);

// The running executable's file name (invalid UTF-8 replaced), if it can be found.
std::optional<std::string> own_executable_name();

bool is_valid_utf8(std::string_view text);
std::string lossy_utf8(std::string_view text);
