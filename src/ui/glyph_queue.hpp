#pragma once
// Which characters beyond the base glyph set the font atlas is to take in,
// and into which of its baked fonts (a face at one size). Texts report their
// characters as they are drawn, with the font that draws them, so a character
// is baked only at the sizes that show it: players' names and species, the
// map's labels and error texts, not the mono and oblique sizes of the fixed
// texts. A run takes in at most added_glyph_cap different characters; past
// the cap a new character is not added and draws as the replacement glyph
// U+FFFD, which every font gets with the first character taken in. Pure: the
// fonts that supply the characters and the atlas are font_fallback's.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Enough for the names of many parties in any script (a Chinese name has a
// handful of characters); a name made of a whole script stays at this.
inline constexpr std::size_t added_glyph_cap = 1024;
inline constexpr char16_t replacement_glyph = 0xFFFD;

struct QueuedGlyph {
  std::size_t font = 0;  // the baked font's index in the atlas's order
  char16_t c = 0;
  bool operator==(const QueuedGlyph&) const = default;
};

struct GlyphQueue {
  // base: the characters every font is baked with, as ImGui glyph ranges
  // (pairs of first and last, 0-terminated).
  GlyphQueue(std::size_t font_count, std::span<const std::uint16_t> base);
  std::vector<std::bitset<0x10000>> known;  // per font: base set, queued, or past the cap
  std::bitset<0x10000> taken;               // characters taken in, in any font
  std::size_t taken_count = 0;              // of them, counted against the cap (U+FFFD is not)
  std::vector<QueuedGlyph> pending;         // not in the atlas yet, in the order met
};

// Notes one character drawn with a font. A character above U+FFFF is drawn
// as U+FFFD (the atlas's characters are 16 bits). Cheap for a character the
// font already has or was refused.
void queue_glyph(GlyphQueue& queue, std::size_t font, char32_t c);

// The pending characters, leaving none.
std::vector<QueuedGlyph> take_pending(GlyphQueue& queue);
