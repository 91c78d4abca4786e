// The settings file, read with the service's strict reader. It is checked
// against a model built from nlohmann's DOM: the file is valid exactly when it
// is one JSON object without NUL bytes, nested at most the reader's depth, no
// top-level key twice, and every known key with its type (booleans; a number
// for "detail_opacity"); then each
// field holds the file's value or its default. What reads also writes out and
// reads back the same.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "fuzz_check.hpp"
#include "map/map_layers.hpp"
#include "service/json_reader.hpp"

namespace {

using nlohmann::json;

struct Model {
  bool valid = false;
  MapLayerVisibility layers;
};

float as_float(double value) {
  if (std::abs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

Model model(std::string_view text) {
  Model m;
  if (text.find('\0') != std::string_view::npos) return m;
  bool repeated = false;
  std::set<std::string> keys;
  const json::parser_callback_t note_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  const json dom = json::parse(text, note_keys, false);
  if (dom.is_discarded() || !dom.is_object() || repeated) return m;
  if (nesting_depth(text) > json_read::max_nesting_depth) return m;
  const std::pair<const char*, bool MapLayerVisibility::*> switches[] = {
      {"terrain", &MapLayerVisibility::terrain}, {"contours", &MapLayerVisibility::contours},
      {"grid", &MapLayerVisibility::grid},       {"canopy", &MapLayerVisibility::canopy},
      {"rocks", &MapLayerVisibility::rocks},     {"infrastructure", &MapLayerVisibility::infrastructure},
      {"structures", &MapLayerVisibility::structures}};
  for (const auto& [key, field] : switches) {
    if (!dom.contains(key)) continue;
    if (!dom[key].is_boolean()) return m;
    m.layers.*field = dom[key].get<bool>();
  }
  if (dom.contains("detail_opacity")) {
    if (!dom["detail_opacity"].is_number()) return m;
    m.layers.detail_opacity = as_float(dom["detail_opacity"].get<double>());
  }
  m.valid = true;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto layers = parse_map_layers(text);
  const Model expected = model(text);
  FUZZ_CHECK(layers.has_value() == expected.valid);
  if (!layers) return 0;
  FUZZ_CHECK(*layers == expected.layers);
  const std::string written = map_layers_text(*layers);
  FUZZ_CHECK(std::count(written.begin(), written.end(), '\n') == 10);
  FUZZ_CHECK(written.ends_with("}\n"));
  const auto reread = parse_map_layers(written);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(*reread == *layers);
  return 0;
}
