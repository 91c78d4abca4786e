#include "map/map_textures.hpp"

#include <GL/gl.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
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

// Decoding shared between the GUI thread and one helper, bounded to two
// layers in flight (claimed for decoding and not yet uploaded): each decoder
// claims the next layer while there is room, the GUI thread uploads the
// layers strictly in table order and frees each one's pixels right after its
// upload. A freed buffer is handed to the next claim when one is still to
// come, so the pages it already has are written again rather than faulted
// in afresh; it never outlives the last claim.
struct DecodeQueue {
  static constexpr std::size_t in_flight = 2;
  std::array<BundledMapLayer, 6> layers = bundled_map_layers();
  std::array<std::optional<std::expected<DecodedImage, std::string>>, 6> done;
  std::optional<PixelBuffer> spare;
  std::size_t next = 0;      // the next layer to claim
  std::size_t uploaded = 0;  // layers uploaded and freed
  bool stopped = false;      // a layer failed or the handle was dropped: no more claims
  std::mutex mutex;
  std::condition_variable changed;  // a decode finished, room opened or stopped

  // Claims the next layer if there is room (lock held); its index and buffer.
  std::optional<std::pair<std::size_t, PixelBuffer>> claim() {
    if (stopped || next == layers.size() || next >= uploaded + in_flight) return std::nullopt;
    PixelBuffer buffer;
    if (spare) {
      buffer = std::move(*spare);
      spare.reset();
    }
    return std::pair{next++, std::move(buffer)};
  }

  void decode(std::size_t index, PixelBuffer buffer) {
    auto image = decode_png_rgba8(layers[index].png, std::move(buffer));
    {
      std::lock_guard lock(mutex);
      done[index] = std::move(image);
    }
    changed.notify_all();
  }

  // The helper: claims and decodes until every layer is claimed or a layer failed.
  void run_helper() {
    for (;;) {
      std::optional<std::pair<std::size_t, PixelBuffer>> job;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
          job = claim();
          return job || stopped || next == layers.size();
        });
        if (!job) return;
      }
      decode(job->first, std::move(job->second));
    }
  }

  // Layer index, decoded: decodes a claimable layer on this thread while it waits.
  std::expected<DecodedImage, std::string> take(std::size_t index) {
    for (;;) {
      std::optional<std::pair<std::size_t, PixelBuffer>> job;
      {
        std::unique_lock lock(mutex);
        if (!done[index]) job = claim();
        if (!job) {
          changed.wait(lock, [&] { return done[index].has_value(); });
          auto image = std::move(*done[index]);
          done[index].reset();
          return image;
        }
      }
      decode(job->first, std::move(job->second));
    }
  }

  // After layer index is uploaded: its buffer goes to the next claim or is freed.
  void finish(PixelBuffer pixels) {
    {
      std::lock_guard lock(mutex);
      ++uploaded;
      if (next < layers.size() && !stopped) spare = std::move(pixels);
    }
    changed.notify_all();
    // pixels, if not handed on, is freed here, outside the lock
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
      spare.reset();
    }
    changed.notify_all();
  }
};

}  // namespace

struct MapPrefetch {
  DecodeQueue queue;
  std::thread helper;
};

void MapPrefetchEnd::operator()(MapPrefetch* prefetch) const {
  prefetch->queue.stop();
  prefetch->helper.join();
  delete prefetch;
}

MapDecoding start_map_decoding() {
  MapDecoding decoding(new MapPrefetch);
  decoding->helper = std::thread([queue = &decoding->queue] { queue->run_helper(); });
  return decoding;
}

std::expected<void, std::string> upload_decoded_layers(
    MapDecoding decoding, const std::function<void(std::size_t, const DecodedImage&)>& upload_layer) {
  if (!decoding) decoding = start_map_decoding();
  DecodeQueue& queue = decoding->queue;
  for (std::size_t i = 0; i < queue.layers.size(); ++i) {
    auto image = queue.take(i);
    if (!image) {
      // A build defect, not a user's mistake: there is nothing to fall back to.
      return std::unexpected(fmt::format("bundled {} map layer: {}", queue.layers[i].name, image.error()));
    }
    upload_layer(i, *image);
    queue.finish(std::move(image->rgba));
  }
  return {};
}

std::expected<MapTextures, std::string> load_bundled_map_textures(MapDecoding decoding) {
  MapTextures textures;
  auto loaded = upload_decoded_layers(
      std::move(decoding), [&](std::size_t i, const DecodedImage& image) { textures.gl_names[i] = upload(image); });
  if (!loaded) {
    release_map_textures(textures);
    return std::unexpected(loaded.error());
  }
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
