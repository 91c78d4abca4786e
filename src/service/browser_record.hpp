#pragma once
// When the browser last opened by itself, kept for the user across runs in
// the private runtime folder: every overlay the watcher starts again, after a
// crash or a new game window, would otherwise count as a first attempt and
// open the browser anew. The time is the wall clock's, in whole seconds, as
// the only text of the file; a missing or unreadable file is no opening.
#include <chrono>
#include <filesystem>
#include <optional>

using WallClock = std::chrono::system_clock;

// The record's path in the runtime folder; nothing when there is no folder.
std::optional<std::filesystem::path> browser_record_path();

std::optional<WallClock::time_point> read_browser_record(const std::filesystem::path& path);

// Failures are ignored: without the record, the rule holds within the run.
void write_browser_record(const std::filesystem::path& path, WallClock::time_point when);
