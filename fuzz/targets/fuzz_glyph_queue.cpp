// The glyph queue: which characters of drawn texts the font atlas takes in,
// for which fonts. The input is lines of text, each drawn with the font its
// first byte names (one past the last font too); a line "!" takes the
// pending characters, as a rebuild does. Whatever is queued is queued once
// per font, never from the base set, after U+FFFD in that font, and only for
// a font that drew it; at most the cap of different characters is taken in;
// and a character drawn but never queued for its font was past the cap.
#include <bitset>
#include <set>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "ui/glyph_queue.hpp"

namespace {

constexpr std::uint16_t base[] = {0x0020, 0x00FF, 0x2014, 0x2014, 0x2026, 0x2026, 0x2212, 0x2212, 0};
constexpr std::size_t fonts = 9;

bool in_base(char32_t c) {
  return (c >= 0x20 && c <= 0xFF) || c == 0x2014 || c == 0x2026 || c == 0x2212;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  // One queue for every input, set back to a fresh one's state in place:
  // allocating its 80 kB anew for each input cost more than the input itself.
  static const GlyphQueue fresh(fonts, base);
  static GlyphQueue queue(fonts, base);
  queue.known = fresh.known;
  queue.taken = fresh.taken;
  queue.taken_count = fresh.taken_count;
  queue.pending.clear();
  std::set<std::pair<std::size_t, char16_t>> queued;  // every (font, character) ever queued
  std::set<std::pair<std::size_t, char32_t>> drawn;
  std::bitset<0x10000> taken;
  std::size_t taken_count = 0;
  std::size_t seen = 0;  // queue.pending entries already checked
  const auto check_new_entries = [&] {
    for (; seen < queue.pending.size(); ++seen) {
      const QueuedGlyph g = queue.pending[seen];
      FUZZ_CHECK(g.font < fonts);
      FUZZ_CHECK(!in_base(g.c));
      FUZZ_CHECK(queued.insert({g.font, g.c}).second);
      if (g.c == replacement_glyph) continue;
      FUZZ_CHECK(queued.contains({g.font, replacement_glyph}));
      FUZZ_CHECK(drawn.contains({g.font, g.c}));
      if (!taken.test(g.c)) ++taken_count;
      taken.set(g.c);
    }
    FUZZ_CHECK(taken_count == queue.taken_count);
    FUZZ_CHECK(queue.taken_count <= added_glyph_cap);
  };

  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line == "!") {
      const std::vector<QueuedGlyph> pending = take_pending(queue);
      FUZZ_CHECK(queue.pending.empty());
      FUZZ_CHECK(pending.size() == seen);
      seen = 0;
      continue;
    }
    if (line.empty()) continue;
    const std::size_t font = static_cast<unsigned char>(line[0]) % (fonts + 1);
    for (std::size_t i = 1; i < line.size();) {
      const DecodedChar d = decode_utf8_at(line, i);
      i += d.length;
      drawn.insert({font, d.value > 0xFFFF ? replacement_glyph : d.value});
      queue_glyph(queue, font, d.value);
      check_new_entries();
    }
  }
  // Whatever a font drew beyond the base set it has, but for what came past the cap.
  for (const auto& [font, c] : drawn) {
    if (font >= fonts || in_base(c)) continue;
    const bool has = queued.contains({font, static_cast<char16_t>(c)});
    FUZZ_CHECK(has || queue.taken_count == added_glyph_cap);
    FUZZ_CHECK(has || !taken.test(c));
  }
  return 0;
}
