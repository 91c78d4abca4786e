// The layer settings file, read and written through a real APPDATA directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "map/map_layers.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"

namespace {

// Every case runs against its own temporary directory set as APPDATA, so loading and saving go
// through real files without touching the user's settings. GoogleTest builds a new fixture object
// per case, so no case sees a file written by another.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string at once, since the pointer from getenv may no longer hold
    // the old text after setenv. An unset variable leaves saved_ empty, which TearDown tells apart
    // from one set to "".
    if (const char* old = std::getenv("APPDATA")) saved_ = old;
    setenv("APPDATA", dir_.path.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("APPDATA", saved_->c_str(), 1);
    else unsetenv("APPDATA");
  }
  // The first folder name matters to SaveFailures too, which puts a plain file in its place.
  std::filesystem::path file() const { return dir_.path / "The Tarnwick" / "Overlay" / "overlay-settings.json"; }

  TempDir dir_;
  std::optional<std::string> saved_;
};

const MapLayerVisibility defaults{};

TEST_F(SettingsFile, MissingFileGivesTheDefaults) {
  const MapLayerVisibility layers = load_map_layers();
  EXPECT_EQ(layers, defaults);
  // Spelled out because the comparison above would still pass if a default were changed in the
  // struct itself.
  EXPECT_TRUE(layers.terrain && layers.canopy && layers.rocks && layers.infrastructure && layers.structures);
  EXPECT_FALSE(layers.contours || layers.grid);
  EXPECT_FLOAT_EQ(layers.detail_opacity, 0.92f);
}

TEST_F(SettingsFile, ReadsValidFiles) {
  struct Case {
    const char* text;
    MapLayerVisibility expected;
  };
  MapLayerVisibility grid_on;
  grid_on.grid = true;
  MapLayerVisibility one;
  one.detail_opacity = 1.0f;
  MapLayerVisibility five;
  // An opacity above 1 is kept as read: 5 loads as 5.0, not as 1.0.
  five.detail_opacity = 5.0f;
  MapLayerVisibility mixed;
  mixed.terrain = false;
  mixed.contours = true;
  mixed.detail_opacity = 0.25f;
  // Unknown keys are skipped whatever they hold, so the "terrain": "yes" nested under "extra" does
  // no harm. A whole number serves as opacity, and 2.5e-1 reads as 0.25.
  const Case cases[] = {
      {R"({"grid": true})", grid_on},
      {R"({"zoom": 3, "grid": true})", grid_on},
      {R"({"extra": {"terrain": "yes", "list": [1, null, {"a": []}]}, "grid": true})", grid_on},
      {R"({"detail_opacity": 1})", one},
      {R"({"detail_opacity": 5})", five},
      {"{}", defaults},
      {" \n{\"terrain\": false, \"contours\": true, \"detail_opacity\": 2.5e-1}\n\n", mixed},
  };
  for (const Case& c : cases) {
    write_file(file(), c.text);
    EXPECT_EQ(load_map_layers(), c.expected) << c.text;
  }
}

TEST_F(SettingsFile, InvalidFilesGiveTheDefaultsAsAWhole) {
  // Where a text turns the grid on, a partial load would show, since the default is off. A key
  // given twice spoils the file even when it is unknown, as "zoom" is, or when both values agree.
  const char* cases[] = {
      R"({"grid": true, "terrain": "yes"})",
      R"({"grid": true, "terrain": false, "terrain": false})",
      R"({"grid": true, "zoom": 3, "zoom": 3})",
      R"({"grid": true, "detail_opacity": null})",
      R"({"grid": true, "detail_opacity": "0.5"})",
      R"({"grid": 1})",
      R"({"grid": true, "rocks": [false]})",
      R"({"grid": true} x)",
      R"({"grid": true}{})",
      R"({"grid": true,})",
      R"([{"grid": true}])",
      "true",
      "",
      "{\"grid\": true, \"x\": \"\xff\"}",
  };
  for (const char* text : cases) {
    write_file(file(), text);
    EXPECT_EQ(load_map_layers(), defaults) << text;
  }
}

TEST_F(SettingsFile, SaveWritesNineLinesThatReadBack) {
  ASSERT_FALSE(std::filesystem::exists(file().parent_path()));
  ASSERT_TRUE(save_map_layers(defaults).has_value());  // creates the directory
  // The exact text fixes key order, indentation and the last newline. The opacity must be written
  // from the float: widened to double, 0.92f would print as 0.9200000166893005.
  EXPECT_EQ(file_text(file()),
            "{\n"
            "  \"terrain\": true,\n"
            "  \"contours\": false,\n"
            "  \"grid\": false,\n"
            "  \"canopy\": true,\n"
            "  \"rocks\": true,\n"
            "  \"infrastructure\": true,\n"
            "  \"structures\": true,\n"
            "  \"detail_opacity\": 0.92\n"
            "}\n");
  EXPECT_EQ(load_map_layers(), defaults);

  MapLayerVisibility changed;
  changed.grid = true;
  changed.structures = false;
  changed.detail_opacity = 1.0f;
  ASSERT_TRUE(save_map_layers(changed).has_value());  // replaces the old file
  const std::string text = file_text(file());
  EXPECT_NE(text.find("  \"grid\": true,\n"), std::string::npos);
  // A whole number keeps its ".0", and the closing brace in the search text proves the opacity
  // comes last.
  EXPECT_NE(text.find("  \"detail_opacity\": 1.0\n}\n"), std::string::npos);
  EXPECT_EQ(load_map_layers(), changed);
  // Nothing but the settings file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SettingsFile, OpacityTextIsTheShortestThatReadsBack) {
  for (float value : {0.2f, 0.3f, 0.92f, 0.123456789f, 1e-7f, 5.0f, 0.87654321f}) {
    MapLayerVisibility layers;
    layers.detail_opacity = value;
    ASSERT_TRUE(save_map_layers(layers).has_value());
    // Compared exactly, not within a tolerance: the text must give back the same float.
    EXPECT_EQ(load_map_layers().detail_opacity, value);
  }
  MapLayerVisibility layers;
  layers.detail_opacity = 0.3f;
  // The newline right after 0.3 rules out longer forms such as 0.30000001192092896.
  EXPECT_NE(map_layers_text(layers).find("\"detail_opacity\": 0.3\n"), std::string::npos);
}

TEST_F(SettingsFile, SaveFailures) {
  // The data directory cannot be created under a plain file.
  write_file(dir_.path / "The Tarnwick", "not a directory");
  const auto blocked = save_map_layers(defaults);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_FALSE(blocked.error().empty());

  // Neither APPDATA nor a data home: no data directory at all.
  unsetenv("APPDATA");
  // Both guards are named so that they last to the end of the case and cover the save and the load
  // below.
  const ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv no_home("HOME", std::nullopt);
  const auto unavailable = save_map_layers(defaults);
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(unavailable.error(), "APPDATA is unavailable");
  // Loading has no error to return here; it falls back to the defaults, as with a missing file.
  EXPECT_EQ(load_map_layers(), defaults);
}

// nlohmann alone would stop at a NUL byte and take the rest for the end.
TEST(SettingsText, NulBytesMakeTheFileInvalid) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL and what follows in the view; a plain literal would be cut at the
  // NUL and the case would test nothing.
  EXPECT_FALSE(parse_map_layers("{\"grid\": true}\0junk"sv).has_value());
  EXPECT_FALSE(parse_map_layers("{\"grid\": true}\0"sv).has_value());
  EXPECT_TRUE(parse_map_layers("{\"grid\": true}\n"sv).has_value());
}

// Beyond float's range the opacity is infinity of the same sign, set
// explicitly (a plain double-to-float cast of 1e39 is undefined behaviour,
// which the sanitizer build reports), and it survives a save.
TEST(SettingsText, OpacityBeyondFloatRangeIsInfiniteAndReadsBack) {
  // Both numbers fit a double but not a float, whose largest value is about 3.4e38.
  const std::pair<const char*, float> cases[] = {
      {R"({"detail_opacity": 1e39})", std::numeric_limits<float>::infinity()},
      {R"({"detail_opacity": -1e300})", -std::numeric_limits<float>::infinity()},
  };
  for (const auto& [text, expected] : cases) {
    const auto layers = parse_map_layers(text);
    ASSERT_TRUE(layers.has_value()) << text;
    EXPECT_EQ(layers->detail_opacity, expected) << text;
    // JSON has no word for infinity, so the text must hold a number that exceeds float's range
    // again when read.
    EXPECT_EQ(parse_map_layers(map_layers_text(*layers)), layers) << text;
  }
}

}  // namespace
