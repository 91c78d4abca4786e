/*
 * Checks the number formatters and the species colours against tables of inputs with their exact
 * expected results. The formatters return text, while the colour tests look at the hash, at whole
 * colours for known names and at the range of the channels. EXPECT_EQ lets a test go on after a
 * mismatch, and the input streamed after it tells which row failed. The tests share no state and
 * can run in any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/dino_color.hpp"
#include "ui/number_format.hpp"

namespace {

// Halves round away from zero, so 2.5 gives 3 and -1234.5 gives -1,235. A value that rounds to
// zero loses its sign: -0.4 gives "0".
TEST(Commas, GroupsRoundsAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Infinities and values beyond the signed 64-bit range end at its limits, and NaN gives 0. The
  // double 9223372036854775808.0 is 2^63, one above the largest 64-bit integer, so it has to
  // saturate as well.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {4820, "4,820"},
      {1234567, "1,234,567"},
      {-1234.5, "-1,235"},
      {0.4, "0"},
      {-0.4, "0"},
      {999.5, "1,000"},
      {2.5, "3"},
      {-2.5, "-3"},
      {-999, "-999"},
      {100000, "100,000"},
      {nan, "0"},
      {1e20, "9,223,372,036,854,775,807"},
      {-1e20, "-9,223,372,036,854,775,808"},
      {inf, "9,223,372,036,854,775,807"},
      {-inf, "-9,223,372,036,854,775,808"},
      {9223372036854775808.0, "9,223,372,036,854,775,807"},
      {-9223372036854775808.0, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(commas(c.value), c.text) << "value " << c.value;
}

// Minutes do not roll over into hours: 3600 seconds give 60:00.
TEST(Countdown, WholeMinutesAndTwoDigitSeconds) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {{299, "4:59"}, {65, "1:05"}, {0, "0:00"}, {600, "10:00"}, {5, "0:05"},
               {59, "0:59"}, {3600, "60:00"}};
  for (const auto& c : cases) EXPECT_EQ(countdown(c.seconds), c.text) << c.seconds;
}

// -0.001f is -0.1 percent and rounds to "0%", without a minus sign.
TEST(Percent, WholePercentUnclamped) {
  const struct {
    float fraction;
    const char* text;
  } cases[] = {{0.82f, "82%"}, {0.98f, "98%"}, {1.0f, "100%"}, {0.0f, "0%"}, {1.2f, "120%"},
               {1.5f, "150%"}, {-0.2f, "-20%"}, {0.34f, "34%"}, {0.25f, "25%"}, {0.71f, "71%"},
               {0.64f, "64%"}, {-0.001f, "0%"}};
  for (const auto& c : cases) EXPECT_EQ(percent(c.fraction), c.text) << c.fraction;
}

TEST(Whole, RoundsWithoutGrouping) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{-259410.0f, "-259410"}, {25563.0f, "25563"}, {29595.4f, "29595"},
               {0.0f, "0"},             {-0.3f, "0"},        {1234567.0f, "1234567"},
               {-1.6f, "-2"}};
  for (const auto& c : cases) EXPECT_EQ(whole(c.value), c.text) << c.value;
}

// The empty string leaves the hash at its FNV-1a starting value. A missing name gets the colour of
// "?", which differs from that of an empty name.
TEST(SpeciesColor, ChannelsFromFnv1a) {
  EXPECT_EQ(fnv1a_32(""), 2166136261u);
  EXPECT_EQ(fnv1a_32("a"), 0xe40c292cu);  // published FNV-1a test vector
  const struct {
    std::optional<std::string_view> name;
    Rgba colour;
  } cases[] = {
      {"Tyrannosaurus", {231, 247, 211}}, {"", {189, 149, 148}},
      {std::nullopt, {134, 168, 132}},    {"?", {134, 168, 132}},
      {"Herrerasaurus", {147, 198, 215}},
  };
  for (const auto& c : cases) EXPECT_EQ(species_color(c.name), c.colour) << c.name.value_or("(none)");
}

// "\xff\xfe" is not valid UTF-8, and its bytes still have to give channels in range.
TEST(SpeciesColor, EveryChannelBetween120And247) {
  for (const char* name : {"Dilophosaurus", "Omniraptor", "Stegosaurus", "x", "\xff\xfe"}) {
    const Rgba c = species_color(name);
    for (int channel : {c.r, c.g, c.b}) {
      EXPECT_GE(channel, 120) << name;
      EXPECT_LE(channel, 247) << name;
    }
    EXPECT_EQ(c.a, 255);
  }
}

}  // namespace
