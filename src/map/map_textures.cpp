#include "map/map_textures.hpp"

#include <GL/gl.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "embedded/gateway_canopy_png.hpp"
#include "embedded/gateway_contours_png.hpp"
#include "embedded/gateway_infrastructure_png.hpp"
#include "embedded/gateway_rocks_png.hpp"
#include "embedded/gateway_structures_png.hpp"
#include "embedded/gateway_terrain_png.hpp"
#include "map/png_decode.hpp"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

std::array<BundledMapLayer, 6> bundled_map_layers() {
  return {{{"gateway-terrain", gateway_terrain_png_bytes()},
           {"gateway-contours", gateway_contours_png_bytes()},
           {"gateway-canopy", gateway_canopy_png_bytes()},
           {"gateway-rocks", gateway_rocks_png_bytes()},
           {"gateway-infrastructure", gateway_infrastructure_png_bytes()},
           {"gateway-structures", gateway_structures_png_bytes()}}};
}

namespace {

std::uint32_t upload(const DecodedImage& image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// Decoding shared between this thread and one helper: each takes the next
// image not yet started; this thread uploads them strictly in order as they
// become ready, and an uploaded image's buffer is reused for a later decode.
struct DecodeQueue {
  std::array<BundledMapLayer, 6> layers = bundled_map_layers();
  std::array<std::optional<std::expected<DecodedImage, std::string>>, 6> done;
  std::vector<PixelBuffer> spare;
  std::size_t next = 0;
  std::mutex mutex;
  std::condition_variable ready;

  // Decodes one image if any is left; false when all have been started.
  bool work() {
    std::size_t index = 0;
    PixelBuffer buffer;
    {
      std::lock_guard lock(mutex);
      if (next == layers.size()) return false;
      index = next++;
      if (!spare.empty()) {
        buffer = std::move(spare.back());
        spare.pop_back();
      }
    }
    auto image = decode_png_rgba8(layers[index].png, std::move(buffer));
    {
      std::lock_guard lock(mutex);
      done[index] = std::move(image);
    }
    ready.notify_all();
    return true;
  }
};

// Decoding started ahead of the window (see start_map_decoding).
struct Prefetch {
  DecodeQueue queue;
  std::thread helper;
};
std::unique_ptr<Prefetch> prefetch;  // GUI thread only

}  // namespace

void start_map_decoding() {
  if (prefetch) return;
  prefetch = std::make_unique<Prefetch>();
  prefetch->helper = std::thread([queue = &prefetch->queue] {
    while (queue->work()) {
    }
  });
}

std::expected<MapTextures, std::string> load_bundled_map_textures() {
  start_map_decoding();
  const std::unique_ptr<Prefetch> started = std::move(prefetch);
  DecodeQueue& queue = started->queue;
  std::thread& helper = started->helper;
  MapTextures textures;
  for (std::size_t i = 0; i < queue.layers.size(); ++i) {
    std::optional<std::expected<DecodedImage, std::string>> image;
    for (;;) {
      {
        std::unique_lock lock(queue.mutex);
        if (queue.done[i]) {
          image = std::move(queue.done[i]);
          queue.done[i].reset();
          break;
        }
      }
      if (!queue.work()) {
        std::unique_lock lock(queue.mutex);
        queue.ready.wait(lock, [&] { return queue.done[i].has_value(); });
      }
    }
    if (!*image) {
      helper.join();
      release_map_textures(textures);
      // A build defect, not a user's mistake: there is nothing to fall back to.
      return std::unexpected(fmt::format("bundled {} map layer: {}", queue.layers[i].name, image->error()));
    }
    textures.gl_names[i] = upload(**image);
    std::lock_guard lock(queue.mutex);
    queue.spare.push_back(std::move((*image)->rgba));
  }
  helper.join();
  return textures;
}

void release_map_textures(MapTextures& textures) {
  for (std::uint32_t& name : textures.gl_names) {
    if (name != 0) {
      const GLuint gl_name = name;
      glDeleteTextures(1, &gl_name);
    }
    name = 0;
  }
}
