#pragma once
// The six embedded map layer images as GPU textures, in the order terrain,
// contours, canopy, rocks, infrastructure, structures.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <string_view>

struct DecodedImage;

struct MapTextures {
  std::array<std::uint32_t, 6> gl_names{};  // OpenGL texture names; 0 = none
};

// The embedded PNG files, in the order above, with their texture names.
struct BundledMapLayer {
  std::string_view name;
  std::span<const unsigned char> png;
};
std::array<BundledMapLayer, 6> bundled_map_layers();

// Decoding of the six images under way on a second thread. Whoever holds the
// handle finishes it (upload_decoded_layers); a handle dropped unused stops
// the helper after the image it is decoding and waits for it.
struct MapPrefetch;
struct MapPrefetchEnd {
  void operator()(MapPrefetch* prefetch) const;
};
using MapDecoding = std::unique_ptr<MapPrefetch, MapPrefetchEnd>;

// Starts decoding, so the work overlaps the window's creation.
MapDecoding start_map_decoding();

// Decodes the six images (on this thread and the helper of `decoding`, one
// started here when it is empty) and hands each to upload_layer with its
// index, in the order above, as soon as it is decoded; its pixels are freed
// when upload_layer returns. At most two decoded images exist at any time.
// The error is "bundled {} map layer: {}".
std::expected<void, std::string> upload_decoded_layers(
    MapDecoding decoding, const std::function<void(std::size_t, const DecodedImage&)>& upload_layer);

// Decodes and uploads the six images (needs the GL context). A bundled image
// that cannot be decoded is fatal: the error is "bundled {} map layer: {}".
std::expected<MapTextures, std::string> load_bundled_map_textures(MapDecoding decoding);

// Deletes the textures (the App calls it when it is destroyed).
void release_map_textures(MapTextures& textures);
