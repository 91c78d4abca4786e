// The display form of names that read right to left, as the map asks for it:
// every label is measured and painted each frame, so a party of 100 (the
// most a feed brings) costs 200 calls a frame. Latin names pass through.
// Goal: a frame's worth well under 0.2 ms, a tenth of the frame's 2 ms budget
// at the 99th percentile, so the forms need no cache.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/display_text.hpp"

namespace {

std::vector<std::string> party(bool right_to_left) {
  const char* rtl[] = {"صقر الصحراء", "ليلى", "אורי בן-דוד", "پدر 42", "Rex علي 7", "ہے (ٹیپو)", "שלום Ada"};
  const char* latin[] = {"Velmora", "Brackenfang", "Orrin Vale", "Ørnulf Ødegård", "Kestrel", "Mossback", "Ashwing"};
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.emplace_back(right_to_left ? rtl[i % 7] : latin[i % 7]);
  return names;
}

void run(benchmark::State& state, bool right_to_left) {
  const std::vector<std::string> names = party(right_to_left);
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {  // measured, then painted
      for (const std::string& name : names) benchmark::DoNotOptimize(display_text(name));
    }
  }
}

void party_of_100_right_to_left(benchmark::State& state) { run(state, true); }
void party_of_100_latin(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(party_of_100_right_to_left)->Unit(benchmark::kMicrosecond);
BENCHMARK(party_of_100_latin)->Unit(benchmark::kMicrosecond);
