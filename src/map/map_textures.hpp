#pragma once
// The six embedded map layer images as GPU textures, in the order terrain,
// contours, canopy, rocks, infrastructure, structures.
#include <array>
#include <cstdint>

struct MapTextures {
  std::array<std::uint32_t, 6> gl_names{};  // OpenGL texture names; 0 = none
};

// Decodes and uploads the six images (needs the GL context). A bundled image
// that cannot be decoded is fatal: the process ends with "bundled {} map layer: {}".
MapTextures load_bundled_map_textures();

// Deletes the textures (the App calls it when it is destroyed).
void release_map_textures(MapTextures& textures);
