#pragma once
// Once per start: is a newer stable release out?
#include <expected>
#include <string>

// Starts the detached update-check thread.
std::expected<void, std::string> spawn_update_check();
