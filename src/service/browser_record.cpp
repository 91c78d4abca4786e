/*
 * Keeps one moment in a small file in the runtime folder, as decimal seconds since the epoch.
 * Reading gives nothing when the file or its number is unusable.
 */
#include "service/browser_record.hpp"

#include <string>

#include "base/decimal.hpp"
#include "base/file_replace.hpp"
#include "base/read_file.hpp"
#include "base/runtime_dir.hpp"

std::optional<std::filesystem::path> browser_record_path() {
  const auto folder = runtime_folder();
  if (!folder) return std::nullopt;
  return *folder / "the-tarnwick-overlay-browser-opened";
}

std::optional<WallClock::time_point> read_browser_record(const std::filesystem::path& path) {
  const auto text = read_regular_file(path, 64);
  if (!text) return std::nullopt;
  const auto seconds = parse_decimal(*text);
  // The limit is 9223372036 seconds, the most whose nanoseconds still fit a signed 64-bit count.
  if (!seconds || *seconds > static_cast<std::uint64_t>(INT64_MAX / 1'000'000'000)) return std::nullopt;
  return WallClock::time_point(
      std::chrono::duration_cast<WallClock::duration>(std::chrono::seconds(static_cast<std::int64_t>(*seconds))));
}

void write_browser_record(const std::filesystem::path& path, WallClock::time_point when) {
  // Fractions of a second are dropped, and a time before the epoch is stored as 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  (void)replace_file(path, std::to_string(seconds < 0 ? 0 : seconds), {.mode = 0600});
}
