// Decoding the six embedded map layers with libspng and with libpng.
//   *_warm: into a buffer already faulted in (the decoder's own cost)
//   *_fresh: into fresh huge-page memory each time (as at start-up)
#include <benchmark/benchmark.h>

#include "libpng_decode.hpp"
#include "map/map_textures.hpp"
#include "map/png_decode.hpp"

namespace {

// One iteration decodes each layer in turn. When warm, the buffer goes into the decoder and comes
// back out of the image, so after the first decode the pages are already mapped. When fresh, the
// decoder gets an empty buffer each time and has to allocate.
template <auto Decode>
void all_six(benchmark::State& state, bool warm) {
  const auto layers = bundled_map_layers();
  PixelBuffer buffer;
  for (auto _ : state) {
    for (const BundledMapLayer& layer : layers) {
      auto image = Decode(layer.png, warm ? std::move(buffer) : PixelBuffer{});
      if (!image) {
        state.SkipWithError(image.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(image->rgba.data[image->rgba.size - 1]);
      // Hands the pixels back for the next warm decode. In a fresh run this only keeps the last
      // image alive until the next one replaces it.
      buffer = std::move(image->rgba);
    }
  }
  // Counts decoded bytes, not PNG bytes: 6 x 4096 x 4096 x 4 = 402,653,184 an iteration. The
  // dimensions are fixed here rather than read from the images, so they must change along with the
  // layers.
  state.SetBytesProcessed(state.iterations() * std::int64_t(6) * 4096 * 4096 * 4);
}

// Captureless lambdas give both decoders one signature and can be template arguments, so each
// benchmark is compiled with its decoder known instead of calling through a pointer.
auto spng = [](std::span<const unsigned char> png, PixelBuffer reuse) { return decode_png_rgba8(png, std::move(reuse)); };
auto libpng = [](std::span<const unsigned char> png, PixelBuffer reuse) {
  return decode_png_rgba8_libpng(png, std::move(reuse));
};

void BM_spng_all_six_warm(benchmark::State& s) { all_six<spng>(s, true); }
void BM_libpng_all_six_warm(benchmark::State& s) { all_six<libpng>(s, true); }
void BM_spng_all_six_fresh(benchmark::State& s) { all_six<spng>(s, false); }
void BM_libpng_all_six_fresh(benchmark::State& s) { all_six<libpng>(s, false); }

// Times a single layer, picked by the benchmark's argument, to show which images favour which
// decoder. The buffer is passed round as in the warm runs; only the first decode starts without
// one.
template <auto Decode>
void one_layer(benchmark::State& state) {
  const BundledMapLayer layer = bundled_map_layers()[std::size_t(state.range(0))];
  state.SetLabel(std::string(layer.name));
  PixelBuffer buffer;
  for (auto _ : state) {
    auto image = Decode(layer.png, std::move(buffer));
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    buffer = std::move(image->rgba);
  }
}
void BM_spng_layer(benchmark::State& s) { one_layer<spng>(s); }
void BM_libpng_layer(benchmark::State& s) { one_layer<libpng>(s); }

}  // namespace

BENCHMARK(BM_spng_all_six_warm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_libpng_all_six_warm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_spng_all_six_fresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_libpng_all_six_fresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The argument is an index into the bundled layers, so the range 0 to 5 has to match their number:
// a larger one would read past the end.
BENCHMARK(BM_spng_layer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libpng_layer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
