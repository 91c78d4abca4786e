#include "map/map_textures.hpp"

// Placeholder until the layer images land.
MapTextures load_bundled_map_textures() { return {}; }
void release_map_textures(MapTextures& textures) { textures = {}; }
