#pragma once
// Once per start: is a newer stable release out?
#include <chrono>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

// Starts the detached update-check thread (start-up skips it in mock mode).
std::expected<void, std::string> spawn_update_check();

// The whole check on the calling thread: fetches the manifest and writes the
// "[update]" lines to `out` when its version ranks above `running_version`.
// Silent on every failure.
void report_update_if_newer(std::string_view running_version, const std::string& manifest_url,
                            std::FILE* out = stderr,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});

