#include "ui/glyph_queue.hpp"

#include <utility>

GlyphQueue::GlyphQueue(std::size_t font_count, std::span<const std::uint16_t> base) : known(font_count) {
  std::bitset<0x10000> base_set;
  for (std::size_t i = 0; i + 1 < base.size() && base[i] != 0; i += 2) {
    for (unsigned c = base[i]; c <= base[i + 1]; ++c) base_set.set(c);
  }
  for (auto& font : known) font = base_set;
}

void queue_glyph(GlyphQueue& queue, std::size_t font, char32_t c) {
  if (font >= queue.known.size()) return;
  if (c > 0xFFFF) c = replacement_glyph;
  if (queue.known[font].test(c)) return;
  // The replacement glyph joins every font with the first character beyond
  // the base set, for what no font has and what comes past the cap. Not
  // before: ImGui's per-font lookup tables span up to the highest character,
  // so U+FFFD alone would cost Latin-only text some 400 kB per font.
  if (!queue.taken.test(replacement_glyph)) {
    queue.taken.set(replacement_glyph);
    for (std::size_t f = 0; f < queue.known.size(); ++f) {
      if (queue.known[f].test(replacement_glyph)) continue;
      queue.known[f].set(replacement_glyph);
      queue.pending.push_back({f, replacement_glyph});
    }
    if (c == replacement_glyph) return;
  }
  if (!queue.taken.test(c)) {
    // Past the cap the character stays out for good: it draws as U+FFFD.
    if (queue.taken_count >= added_glyph_cap) {
      queue.known[font].set(c);
      return;
    }
    queue.taken.set(c);
    ++queue.taken_count;
  }
  queue.known[font].set(c);
  queue.pending.push_back({font, static_cast<char16_t>(c)});
}

std::vector<QueuedGlyph> take_pending(GlyphQueue& queue) { return std::exchange(queue.pending, {}); }
