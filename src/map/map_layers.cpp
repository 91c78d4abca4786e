#include "map/map_layers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "base/data_dir.hpp"
#include "service/json_reader.hpp"

namespace json_read {
// One top-level object; every key at most once, known ones with the right
// type, unknown ones skipped whatever they hold; absent keys keep their defaults.
template <>
struct Record<MapLayerVisibility> {
  static constexpr bool every_key_once = true;
  static constexpr std::array fields{
      field<&MapLayerVisibility::terrain>("terrain"),
      field<&MapLayerVisibility::contours>("contours"),
      field<&MapLayerVisibility::grid>("grid"),
      field<&MapLayerVisibility::canopy>("canopy"),
      field<&MapLayerVisibility::rocks>("rocks"),
      field<&MapLayerVisibility::infrastructure>("infrastructure"),
      field<&MapLayerVisibility::structures>("structures"),
      field<&MapLayerVisibility::detail_opacity>("detail_opacity"),
  };
};
}  // namespace json_read

namespace {

constexpr const char* settings_file = "overlay-settings.json";

// Shortest decimal text that reads back as the same float, always with a
// fraction or exponent so it stays a JSON number of the same look (1.0).
std::string float_text(float value) {
  if (std::isinf(value)) return value > 0 ? "1e39" : "-1e39";  // reads back as infinity
  if (std::isnan(value)) return "0.92";                          // JSON has no NaN
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::optional<MapLayerVisibility> parse_map_layers(std::string_view text) {
  auto layers = json_read::read_document<MapLayerVisibility>(text);
  if (!layers) return std::nullopt;
  return *layers;
}

std::string map_layers_text(const MapLayerVisibility& layers) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  return fmt::format(
      "{{\n  \"terrain\": {},\n  \"contours\": {},\n  \"grid\": {},\n  \"canopy\": {},\n"
      "  \"rocks\": {},\n  \"infrastructure\": {},\n  \"structures\": {},\n"
      "  \"detail_opacity\": {}\n}}\n",
      flag(layers.terrain), flag(layers.contours), flag(layers.grid), flag(layers.canopy),
      flag(layers.rocks), flag(layers.infrastructure), flag(layers.structures),
      float_text(layers.detail_opacity));
}

MapLayerVisibility load_map_layers() {
  const auto text = read_data_file(settings_file);
  if (!text) return {};
  return parse_map_layers(*text).value_or(MapLayerVisibility{});
}

std::expected<void, std::string> save_map_layers(const MapLayerVisibility& layers) {
  // Written beside the file and renamed over it, so a crash mid-write leaves
  // the old settings instead of a truncated file.
  return save_data_file(settings_file, map_layers_text(layers), {});
}

std::string save_layer_choice(const MapLayerVisibility& layers) {
  if (auto saved = save_map_layers(layers); !saved) {
    std::string line = fmt::format("[settings] could not save map layers: {}\n", saved.error());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return line;
  }
  return {};
}
