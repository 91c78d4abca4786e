#pragma once
#include <string>

#include "raster.hpp"

namespace mapgen {

// Writes 8-bit RGB (opaque) or RGBA; false with a message on stderr on failure.
bool write_png(const std::string& path, const Image& img, bool with_alpha, int level, bool filters);

}  // namespace mapgen
