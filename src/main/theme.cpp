/*
 * Selects ImGui's built-in dark colours; a context must already exist.
 */
#include "main/theme.hpp"

#include <imgui.h>

void apply_theme() { ImGui::StyleColorsDark(); }
