// The embedded map layers decode to 4096 × 4096 RGBA with the expected kinds.
#include <gtest/gtest.h>

#include <vector>

#include "map/map_textures.hpp"
#include "map/png_decode.hpp"

namespace {

TEST(MapAssets, AllSixDecodeToRgba) {
  const auto layers = bundled_map_layers();
  const char* names[] = {"gateway-terrain", "gateway-contours", "gateway-canopy",
                         "gateway-rocks", "gateway-infrastructure", "gateway-structures"};
  // Empty on the first pass; later passes hand the decoder the pixel buffer of the layer before,
  // moved back at the end of the loop.
  PixelBuffer reuse;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    EXPECT_EQ(layers[i].name, names[i]);
    auto image = decode_png_rgba8(layers[i].png, std::move(reuse));
    ASSERT_TRUE(image.has_value()) << names[i] << ": " << image.error();
    EXPECT_EQ(image->width, 4096u);
    EXPECT_EQ(image->height, 4096u);
    // PNG colour type 2 is RGB without alpha, 6 is RGB with alpha; the output has four bytes a
    // pixel either way.
    EXPECT_EQ(image->png_color_type, i == 0 ? 2 : 6) << names[i];
    ASSERT_EQ(image->rgba.size, std::size_t(4096) * 4096 * 4);
    // Terrain is opaque everywhere; the overlays are transparent somewhere
    // (the open sea in the top-left corner) and drawn somewhere.
    const std::uint8_t* px = image->rgba.data;
    bool any_clear = false;
    bool any_drawn = false;
    // 97 shares no factor with 4096, so the sampled columns shift from row to row: row 0 starts at
    // column 0, row 1 at column 75.
    for (std::size_t p = 0; p < std::size_t(4096) * 4096; p += 97) {
      any_clear |= px[p * 4 + 3] == 0;
      any_drawn |= px[p * 4 + 3] != 0;
    }
    EXPECT_EQ(px[3], i == 0 ? 255 : 0) << names[i];
    EXPECT_EQ(any_clear, i != 0) << names[i];
    EXPECT_TRUE(any_drawn) << names[i];
    reuse = std::move(image->rgba);
  }
}

TEST(MapAssets, BrokenDataIsAnError) {
  const auto terrain = bundled_map_layers()[0].png;
  // The first half still begins with the PNG signature, so this input fails further into decoding
  // than the junk below.
  std::vector<unsigned char> cut(terrain.begin(), terrain.begin() + terrain.size() / 2);
  const auto truncated = decode_png_rgba8(cut);
  ASSERT_FALSE(truncated.has_value());
  EXPECT_FALSE(truncated.error().empty());
  const std::vector<unsigned char> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(decode_png_rgba8(junk).has_value());
}

}  // namespace
