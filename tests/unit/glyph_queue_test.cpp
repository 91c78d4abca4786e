// Which characters the atlas takes in, for which fonts: only the fonts that
// draw a character get it, the replacement glyph joins every font with the
// first one, and past the cap new characters stay out (they draw as U+FFFD).
// Also when the atlas may be rebuilt and how wide it must be for the limit.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ui/atlas_rules.hpp"
#include "ui/glyph_queue.hpp"

namespace {

constexpr std::uint16_t base[] = {0x0020, 0x00FF, 0x2014, 0x2014, 0};
constexpr std::size_t fonts = 4;

std::vector<char16_t> pending_for(const GlyphQueue& queue, std::size_t font) {
  std::vector<char16_t> out;
  for (const QueuedGlyph& g : queue.pending) {
    if (g.font == font) out.push_back(g.c);
  }
  return out;
}

TEST(GlyphQueue, CharactersGoToTheFontsThatDrawThemOnce) {
  GlyphQueue queue(fonts, base);
  for (const char32_t c : {U'A', U'é', U'\u2014'}) queue_glyph(queue, 1, c);
  EXPECT_TRUE(queue.pending.empty()) << "the base set is never queued";

  queue_glyph(queue, 1, U'Ж');
  queue_glyph(queue, 1, U'Ж');
  queue_glyph(queue, 3, U'龍');
  queue_glyph(queue, 1, U'龍');
  // U+FFFD first, in every font; then each character in the fonts that drew it.
  EXPECT_EQ(pending_for(queue, 0), (std::vector<char16_t>{0xFFFD}));
  EXPECT_EQ(pending_for(queue, 1), (std::vector<char16_t>{0xFFFD, u'Ж', u'龍'}));
  EXPECT_EQ(pending_for(queue, 2), (std::vector<char16_t>{0xFFFD}));
  EXPECT_EQ(pending_for(queue, 3), (std::vector<char16_t>{0xFFFD, u'龍'}));
  EXPECT_EQ(queue.taken_count, 2u);

  EXPECT_EQ(take_pending(queue).size(), 7u);
  EXPECT_TRUE(queue.pending.empty());
  queue_glyph(queue, 3, U'龍');
  queue_glyph(queue, 0, U'\U0001F996');  // above U+FFFF: drawn as U+FFFD, which every font has
  queue_glyph(queue, 7, U'Ж');           // no such font
  EXPECT_TRUE(queue.pending.empty());
}

TEST(GlyphQueue, PastTheCapNewCharactersStayOut) {
  GlyphQueue queue(fonts, base);
  // A name of every CJK ideograph, drawn in font 2.
  for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) queue_glyph(queue, 2, c);
  EXPECT_EQ(queue.taken_count, added_glyph_cap);
  const std::vector<char16_t> queued = pending_for(queue, 2);
  ASSERT_EQ(queued.size(), added_glyph_cap + 1);
  EXPECT_EQ(queued.front(), 0xFFFD);
  EXPECT_EQ(queued[1], 0x4E00);  // the first ones met are the ones kept
  EXPECT_EQ(queued.back(), 0x4E00 + added_glyph_cap - 1);
  take_pending(queue);

  // Past the cap: a character taken in already still joins another font that
  // draws it; a new one joins none, ever.
  queue_glyph(queue, 0, U'\u4E00');
  queue_glyph(queue, 0, U'Ж');
  queue_glyph(queue, 2, U'Ж');
  EXPECT_EQ(queue.pending, (std::vector<QueuedGlyph>{{0, 0x4E00}}));
  EXPECT_EQ(queue.taken_count, added_glyph_cap);
}

TEST(AtlasRules, OneRebuildASecond) {
  using namespace std::chrono_literals;
  const std::chrono::steady_clock::time_point t{100s};
  EXPECT_TRUE(atlas_rebuild_due(std::nullopt, t));
  EXPECT_FALSE(atlas_rebuild_due(t, t));
  EXPECT_FALSE(atlas_rebuild_due(t, t + 999ms));
  EXPECT_TRUE(atlas_rebuild_due(t, t + 1000ms));
}

TEST(AtlasRules, WidthThatKeepsTheAtlasWithinTheLimit) {
  struct Case {
    int width, height, limit;
    std::optional<int> wanted;
  };
  const Case cases[] = {
      {1024, 1024, 16384, 1024},           // fits: as it is
      {4096, 16384, 16384, 4096},          // just fits
      {4096, 32768, 16384, 8192},          // a name of every ideograph at scale 2, before the cap
      {1024, 4096, 2048, 2048},            // wider, the same area
      {4096, 32768, 8192, std::nullopt},   // no width holds it
      {4096, 4096, 2048, std::nullopt},
      {512, 512, 0, std::nullopt},         // no limit known: not this rule's to say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " within " << c.limit);
    const std::optional<int> width = atlas_width_within(c.width, c.height, c.limit);
    EXPECT_EQ(width, c.wanted);
    if (width) {
      EXPECT_LE(*width, c.limit);
    }
  }
}

}  // namespace
