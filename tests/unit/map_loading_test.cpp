// Loading the six map layers: each is handed over in table order as soon as
// it is decoded, at most two decoded layers exist at any time, and every
// layer's pixels are gone when loading ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "map/map_textures.hpp"
#include "map/png_decode.hpp"

namespace {

using namespace std::chrono_literals;

// The most PixelBuffers alive at once while it runs, sampled every 200 µs.
struct LiveBufferPeak {
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> most{0};
  std::thread sampler{[this] {
    while (!stop) {
      std::size_t now = live_pixel_buffers();
      std::size_t seen = most;
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(200us);
    }
  }};
  ~LiveBufferPeak() { finish(); }
  std::size_t finish() {
    stop = true;
    if (sampler.joinable()) sampler.join();
    return most;
  }
};

TEST(MapLoading, HandsLayersOverInOrderWithAtMostTwoDecoded) {
  struct Case {
    const char* name;
    bool prefetch;  // decoding started early, as while the window is created
    std::chrono::milliseconds upload_time;  // a slow upload lets the helper run ahead
  };
  for (const Case& c : {Case{"prefetched, slow upload", true, 150ms},
                        Case{"not prefetched, quick upload", false, 0ms}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(live_pixel_buffers(), 0u);
    LiveBufferPeak peak;
    MapDecoding decoding;
    if (c.prefetch) {
      decoding = start_map_decoding();
      std::this_thread::sleep_for(1500ms);  // time for every layer, were there no bound
    }
    std::vector<std::size_t> order;
    const auto names = bundled_map_layers();
    const auto loaded = upload_decoded_layers(std::move(decoding), [&](std::size_t i, const DecodedImage& image) {
      order.push_back(i);
      EXPECT_EQ(image.width, 4096u) << names[i].name;
      EXPECT_EQ(image.rgba.size, std::size_t(4096) * 4096 * 4) << names[i].name;
      EXPECT_EQ(image.png_color_type, i == 0 ? 2 : 6) << names[i].name;
      std::this_thread::sleep_for(c.upload_time);
    });
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(live_pixel_buffers(), 0u) << "pixels kept after loading";
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    const std::size_t most = peak.finish();
    EXPECT_LE(most, 2u);
    EXPECT_GE(most, 1u);
  }
}

// A run that ends before its window is made drops the decoding it started:
// the helper stops after its image and is waited for, and no pixels are left.
TEST(MapLoading, DecodingDroppedUnusedEndsItsHelper) {
  ASSERT_EQ(live_pixel_buffers(), 0u);
  for (const auto pause : {0ms, 300ms}) {
    MapDecoding decoding = start_map_decoding();
    std::this_thread::sleep_for(pause);  // mid-decode, or with two layers waiting
    decoding.reset();
    EXPECT_EQ(live_pixel_buffers(), 0u) << pause.count() << " ms";
  }
}

}  // namespace
