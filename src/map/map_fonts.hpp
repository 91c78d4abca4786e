#pragma once
// The faces the map draws with, looked up among the loaded fonts by name
// ("Mono", "Bold"); the default font stands in for any that is not loaded.
#include <imgui.h>

enum class MapFont { Proportional, Mono, Strong };

ImFont* map_font(MapFont which);
