#pragma once
// A fingerprint of one frame's picture, to skip repainting an unchanged frame.
#include <cstdint>

#include <imgui.h>

std::uint64_t draw_data_hash(const ImDrawData& draw_data, int framebuffer_width,
                             int framebuffer_height);
