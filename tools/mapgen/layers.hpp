#pragma once
// The six layer images, each drawn from the same world.
#include "raster.hpp"
#include "world.hpp"

namespace mapgen {

Image draw_terrain(const World& w);
Image draw_contours(const World& w);
Image draw_canopy(const World& w);
Image draw_rocks(const World& w);
Image draw_infrastructure(const World& w);
Image draw_structures(const World& w);

}  // namespace mapgen
