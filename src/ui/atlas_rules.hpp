#pragma once
// When the font atlas may be rebuilt for characters texts brought, and how
// wide it must be to stay within the largest texture the GL takes. Pure.
#include <chrono>
#include <optional>

// Rebuilding bakes every font again, on the GUI thread: a feed that keeps
// bringing new characters gets one rebuild a second, not one a frame.
inline constexpr std::chrono::milliseconds atlas_rebuild_interval{1000};

// True when characters waiting for the atlas may be baked now: at once the
// first time, then once atlas_rebuild_interval has passed since the last rebuild.
bool atlas_rebuild_due(std::optional<std::chrono::steady_clock::time_point> last_rebuild,
                       std::chrono::steady_clock::time_point now);

// The width to build the atlas with, given the size of a build (ImGui picks
// a width of at most 4096 and grows the height in powers of two) and the
// GL's largest texture side: the same width when the build fits, else the
// narrowest wider power of two at which the same area should fit (a guess:
// the build must be checked again), or nothing when no width within the
// limit holds it.
std::optional<int> atlas_width_within(int width, int height, int limit);
