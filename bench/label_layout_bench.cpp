// Laying out the map's marker labels: a party travelling as one pack (every
// label starts on the same spot, the worst case) and a party spread over the
// map, and a herd milling about one spot. 100 labels is the most a feed brings; 2,000 shows how it grows.
// Goal: a pack of 100 in well under a millisecond.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "map/map_view.hpp"

namespace {

std::vector<LabelBox> pack(std::size_t n) {
  std::vector<LabelBox> labels;
  for (std::size_t i = 0; i < n; ++i) {
    labels.push_back({{100.0f + static_cast<float>(i % 3), 200.0f + static_cast<float>(i % 5)},
                      {60.0f + static_cast<float>(i % 7) * 5, 14.0f}});
  }
  return labels;
}

// n labels at random spots in a width x height pixel area.
std::vector<LabelBox> scattered(std::size_t n, float width, float height) {
  std::vector<LabelBox> labels;
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (std::size_t i = 0; i < n; ++i) labels.push_back({{next() * width, next() * height}, {70.0f, 14.0f}});
  return labels;
}

std::vector<LabelBox> spread(std::size_t n) { return scattered(n, 900, 700); }
// A herd milling about one spot: labels start close but in no order.
std::vector<LabelBox> herd(std::size_t n) { return scattered(n, 200, 100); }

void run(benchmark::State& state, std::vector<LabelBox> (*make)(std::size_t)) {
  const std::vector<LabelBox> start = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<LabelBox> labels = start;
    separate_labels(labels, 14.0f);
    benchmark::DoNotOptimize(labels.data());
  }
}

void labels_in_one_pack(benchmark::State& state) { run(state, pack); }
void labels_spread(benchmark::State& state) { run(state, spread); }
void labels_in_a_herd(benchmark::State& state) { run(state, herd); }

}  // namespace

BENCHMARK(labels_in_one_pack)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(labels_spread)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(labels_in_a_herd)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
