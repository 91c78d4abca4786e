// mapgen: writes the six map layer images of the Gateway world.
//   mapgen <output-dir> [--size N] [--level L] [--filter none|all]
// The same arguments always give the same files. The committed assets were
// made with the defaults.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "layers.hpp"
#include "png_out.hpp"
#include "world.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mapgen <output-dir> [--size N] [--level L] [--filter none|all]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  int size = 4096;
  // Fast to decode: level 9 or row filters made decoding three to five times slower.
  int level = 1;
  bool filters = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--size") size = std::atoi(value.c_str());
    else if (key == "--level") level = std::atoi(value.c_str());
    else if (key == "--filter") filters = value != "none";
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  std::filesystem::create_directories(out);
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  auto lap = [&](const char* what) {
    const auto t = clock::now();
    std::printf("%-24s %6.2f s\n", what, std::chrono::duration<double>(t - t0).count());
    t0 = t;
  };
  const mapgen::World world = mapgen::build_world(size);
  lap("world");
  struct Layer {
    const char* name;
    mapgen::Image (*draw)(const mapgen::World&);
    bool alpha;
  };
  const Layer layers[] = {{"gateway-terrain", mapgen::draw_terrain, false},
                          {"gateway-contours", mapgen::draw_contours, true},
                          {"gateway-canopy", mapgen::draw_canopy, true},
                          {"gateway-rocks", mapgen::draw_rocks, true},
                          {"gateway-infrastructure", mapgen::draw_infrastructure, true},
                          {"gateway-structures", mapgen::draw_structures, true}};
  for (const Layer& layer : layers) {
    const mapgen::Image img = layer.draw(world);
    const std::string path = (out / (std::string(layer.name) + ".png")).string();
    if (!mapgen::write_png(path, img, layer.alpha, level, filters)) return 1;
    lap(layer.name);
    std::printf("  %s: %ju bytes\n", path.c_str(), std::uintmax_t(std::filesystem::file_size(path)));
  }
  return 0;
}
