#pragma once
// The libpng contender: same output as decode_png_rgba8, checksum checks off.
#include <expected>
#include <span>
#include <string>

#include "map/png_decode.hpp"

std::expected<DecodedImage, std::string> decode_png_rgba8_libpng(std::span<const unsigned char> png,
                                                                 PixelBuffer reuse = {});
