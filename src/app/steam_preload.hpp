#pragma once
// Steam hands the programs of a game's launch options its LD_PRELOAD, which
// holds its in-game overlay renderer (gameoverlayrenderer.so, a 32-bit and
// a 64-bit copy). Loaded into us, it would hook our OpenGL and paint Steam's
// notifications into the overlay's window. The overlay starts itself again
// without it, before anything else, so every process it starts is clean too.
#include <optional>
#include <string>
#include <string_view>

// LD_PRELOAD without the renderer's entries, the others kept in order;
// nothing when it holds none. Entries are separated by spaces or colons.
std::optional<std::string> preload_without_steam_overlay(std::string_view preload);

// When LD_PRELOAD holds the renderer: the environment without it, then the
// program started again with the same arguments. Returns only when there was
// nothing to remove or the new start failed (the program then goes on as it is).
void restart_without_steam_overlay(char** argv);
