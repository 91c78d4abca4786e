#include "map/map_layers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "main/data_dir.hpp"
#include "main/file_replace.hpp"

namespace {

constexpr const char* settings_file = "overlay-settings.json";

// Strict reader over the SAX events: one top-level object, each known key at
// most once with the right type, unknown keys skipped whatever they hold.
class LayerReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  MapLayerVisibility result;

  bool null() override { return scalar_wrong_type(); }
  bool boolean(bool value) override {
    if (skipping()) return true;
    if (depth_ != 1 || !pending_) return false;
    bool* field = bool_field(*pending_);
    if (!field) return false;
    *field = value;
    pending_.reset();
    return true;
  }
  bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return number(value); }
  bool string(string_t&) override { return scalar_wrong_type(); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return false;  // the file must hold an object
    return open();
  }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;  // a key inside a skipped value
    if (!seen_.insert(name).second) return false;
    if (name == "detail_opacity" || bool_field(name)) {
      pending_ = name;
    } else {
      skip_from_ = depth_ + 1;  // skip the value, whatever it is
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
  int skip_from_ = 0;  // non-zero: values at or below this depth are ignored
  std::optional<std::string> pending_;
  std::set<std::string> seen_;

  bool skipping() {
    if (skip_from_ == 0) return false;
    if (depth_ + 1 == skip_from_) skip_from_ = 0;  // a skipped scalar ends here
    return true;
  }
  bool open() {
    if (skip_from_ != 0) {
      ++depth_;
      return true;
    }
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    return false;  // an object or array given to a known field
  }
  bool close() {
    --depth_;
    if (skip_from_ != 0 && depth_ + 1 == skip_from_) skip_from_ = 0;
    return true;
  }
  bool scalar_wrong_type() {
    if (skipping()) return true;
    return false;
  }
  bool number(double value) {
    if (skipping()) return true;
    if (depth_ != 1 || pending_ != "detail_opacity") return false;
    // Beyond float's range a plain cast is undefined: take infinity of the same
    // sign, which the writer keeps as 1e39.
    constexpr double max = std::numeric_limits<float>::max();
    if (std::abs(value) > max) {
      result.detail_opacity = value > 0 ? std::numeric_limits<float>::infinity()
                                        : -std::numeric_limits<float>::infinity();
    } else {
      result.detail_opacity = static_cast<float>(value);
    }
    pending_.reset();
    return true;
  }
  bool* bool_field(const std::string& name) {
    if (name == "terrain") return &result.terrain;
    if (name == "contours") return &result.contours;
    if (name == "grid") return &result.grid;
    if (name == "canopy") return &result.canopy;
    if (name == "rocks") return &result.rocks;
    if (name == "infrastructure") return &result.infrastructure;
    if (name == "structures") return &result.structures;
    return nullptr;
  }
};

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
  // nlohmann takes a NUL byte for the end of the input; here it is content
  // after the value (or inside it), which makes the file invalid.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  LayerReader reader;
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true)) {
    return std::nullopt;
  }
  return reader.result;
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
  const auto path = app_data_path(settings_file);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_map_layers(text).value_or(MapLayerVisibility{});
}

std::expected<void, std::string> save_map_layers(const MapLayerVisibility& layers) {
  const auto path = app_data_path(settings_file);
  if (!path) return std::unexpected(std::string("APPDATA is unavailable"));
  const std::filesystem::path parent = path->parent_path();
  if (parent.empty()) return std::unexpected(std::string("invalid settings path"));
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(ec.message());

  // Written beside the file and renamed over it, so a crash mid-write leaves
  // the old settings instead of a truncated file.
  return replace_file(*path, map_layers_text(layers), {});
}
