#include "ui/font_fallback.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <bitset>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8: decodes exactly as the text is drawn
#include <stb_truetype.h>

#include "base/diagnostic.hpp"
#include "embedded/dejavu_sans.hpp"
#include "embedded/dejavu_sans_mono.hpp"
#include "embedded/dejavu_sans_oblique.hpp"
#include "ui/atlas_rules.hpp"
#include "ui/glyph_queue.hpp"
#include "ui/ui_state.hpp"

namespace {

constexpr std::size_t face_count = 3;  // FontFamily: sans, mono, oblique
constexpr std::size_t sans_slot = static_cast<std::size_t>(FontFamily::sans);

std::span<const unsigned char> face_bytes(std::size_t slot) { return font_faces()[slot].bytes(); }

// A font file mapped read-only: the rasteriser reads only the tables and
// glyphs it needs, so only those pages are ever loaded. Unmapped unless kept.
struct FileMapping {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  explicit FileMapping(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* mapped = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        data = static_cast<const unsigned char*>(mapped);
        size = static_cast<std::size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~FileMapping() {
    if (data) munmap(const_cast<unsigned char*>(data), size);
  }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  // Keeps the mapping for the rest of the run (the atlas may be rebuilt any time).
  std::span<const unsigned char> keep() {
    std::span<const unsigned char> kept(data, size);
    data = nullptr;
    return kept;
  }
};

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetFree {
  void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

struct SystemFont {
  std::span<const unsigned char> bytes;
  int index = 0;  // face in a collection
  std::unique_ptr<FcCharSet, CharSetFree> charset;  // our own reference
};

// One baked font's added characters, by the font that supplies them, and the
// same as ImGui glyph ranges (pairs, 0-terminated), which must outlive each build.
struct FontExtras {
  std::vector<ImWchar> own;                  // the face's own DejaVu font
  std::vector<ImWchar> sans;                 // DejaVu Sans (for mono and oblique)
  std::vector<std::vector<ImWchar>> system;  // system font i
  std::vector<ImWchar> own_ranges;
  std::vector<ImWchar> sans_ranges;
  std::vector<std::vector<ImWchar>> system_ranges;
};

std::span<const std::uint16_t> base_ranges() {
  const std::span<const ImWchar> base = overlay_glyph_ranges();
  return {reinterpret_cast<const std::uint16_t*>(base.data()), base.size()};
}

}  // namespace

// One context's, kept on its UiState: GUI thread only, like the context.
struct FontCoverage {
  GlyphQueue queue{baked_font_count(), base_ranges()};
  std::bitset<0x10000> unavailable;  // in no font
  std::vector<FontExtras> fonts = std::vector<FontExtras>(baked_font_count());
  std::vector<SystemFont> system;
  std::array<std::optional<stbtt_fontinfo>, face_count> dejavu;
  int size_limit = 0;  // the renderer's largest texture side; 0: unknown
};

void FontCoverageEnd::operator()(FontCoverage* coverage) const { delete coverage; }

namespace {

FontCoverage& coverage() {
  UiState& ui = ui_state();
  if (!ui.coverage) ui.coverage.reset(new FontCoverage);
  return *ui.coverage;
}

const stbtt_fontinfo& dejavu(FontCoverage& state, std::size_t slot) {
  if (!state.dejavu[slot]) {
    const std::span<const unsigned char> bytes = face_bytes(slot);
    stbtt_fontinfo info{};
    stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0));
    state.dejavu[slot] = info;
  }
  return *state.dejavu[slot];
}

bool has_glyph(const stbtt_fontinfo& info, ImWchar c) { return stbtt_FindGlyphIndex(&info, c) != 0; }

template <class T>
std::optional<T> pattern_value(FcPattern* pattern, const char* object);
template <>
std::optional<int> pattern_value(FcPattern* pattern, const char* object) {
  int value = 0;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return std::nullopt;
  return value;
}
template <>
std::optional<bool> pattern_value(FcPattern* pattern, const char* object) {
  FcBool value = FcFalse;
  if (FcPatternGetBool(pattern, object, 0, &value) != FcResultMatch) return std::nullopt;
  return value != FcFalse;
}
template <>
std::optional<std::string_view> pattern_value(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(value));
}

// A system font with c, in fontconfig's order of preference for a sans-serif
// face: one already in use when it has c, else the first installed one that
// has it and that the atlas's rasteriser reads (outline TrueType or CFF, no
// colour bitmaps). Its index in state.system.
std::optional<std::size_t> system_font_for(FontCoverage& state, ImWchar c) {
  for (std::size_t i = 0; i < state.system.size(); ++i) {
    if (FcCharSetHasChar(state.system[i].charset.get(), c)) return i;
  }
  if (FcInit() == FcFalse) return std::nullopt;
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
  if (!pattern || !wanted) return std::nullopt;
  FcCharSetAddChar(wanted.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  if (!fonts) return std::nullopt;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, c))
      continue;
    const auto format = pattern_value<std::string_view>(font, FC_FONTFORMAT);
    if (!format || (*format != "TrueType" && *format != "CFF")) continue;
    if (pattern_value<bool>(font, FC_SCALABLE) == false || pattern_value<bool>(font, FC_COLOR) == true) continue;
    const auto file = pattern_value<std::string_view>(font, FC_FILE);
    const int index = pattern_value<int>(font, FC_INDEX).value_or(0);
    if (!file || index < 0 || index > 0xFFFF) continue;  // above: a variable font's named instance
    FileMapping mapping(std::string(*file).c_str());
    if (mapping.data == nullptr) continue;
    const int offset = stbtt_GetFontOffsetForIndex(mapping.data, index);
    stbtt_fontinfo info{};
    if (offset < 0 || stbtt_InitFont(&info, mapping.data, offset) == 0 || !has_glyph(info, c)) continue;
    state.system.push_back(
        {mapping.keep(), index, std::unique_ptr<FcCharSet, CharSetFree>(FcCharSetCopy(charset))});
    return state.system.size() - 1;
  }
  return std::nullopt;
}

std::vector<ImWchar> glyph_ranges(std::vector<ImWchar> chars, bool with_base) {
  std::vector<ImWchar> out;
  if (with_base) {
    for (const ImWchar* r = overlay_glyph_ranges().data(); r[0] != 0; ++r) out.push_back(*r);
  }
  std::ranges::sort(chars);
  for (std::size_t i = 0; i < chars.size();) {
    std::size_t j = i;
    while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
    out.push_back(chars[i]);
    out.push_back(chars[j]);
    i = j + 1;
  }
  out.push_back(0);
  return out;
}

void update_ranges(FontCoverage& state) {
  for (FontExtras& face : state.fonts) {
    face.system.resize(state.system.size());
    face.own_ranges = glyph_ranges(face.own, true);
    face.sans_ranges = face.sans.empty() ? std::vector<ImWchar>{} : glyph_ranges(face.sans, false);
    face.system_ranges.clear();
    for (const auto& chars : face.system) {
      face.system_ranges.push_back(chars.empty() ? std::vector<ImWchar>{} : glyph_ranges(chars, false));
    }
  }
}

// Where a font gets c from; false when no font has it.
bool place(FontCoverage& state, QueuedGlyph glyph) {
  const auto slot = static_cast<std::size_t>(baked_font_family(glyph.font));
  FontExtras& font = state.fonts[glyph.font];
  const ImWchar c = glyph.c;
  if (has_glyph(dejavu(state, slot), c)) {
    font.own.push_back(c);
  } else if (slot != sans_slot && has_glyph(dejavu(state, sans_slot), c)) {
    font.sans.push_back(c);
  } else {
    const std::optional<std::size_t> system = system_font_for(state, c);
    if (!system) return false;
    font.system.resize(state.system.size());
    font.system[*system].push_back(c);
  }
  return true;
}

void reload(ImFontAtlas& atlas) {
  atlas.Clear();
  load_fonts(atlas, loaded_font_scale());
}

// Forgets every added character but U+FFFD (the embedded faces have it).
void forget_added(FontCoverage& state) {
  for (FontExtras& font : state.fonts) {
    const bool replacement = std::ranges::find(font.own, replacement_glyph) != font.own.end();
    font = FontExtras{};
    if (replacement) font.own.push_back(replacement_glyph);
  }
  state.system.clear();  // the mappings stay: the atlas's earlier input may point there
  update_ranges(state);
}

bool fits(const ImFontAtlas& atlas, int limit) {
  return limit <= 0 || (atlas.TexWidth <= limit && atlas.TexHeight <= limit);
}

// The glyph ranges a baked font is baked with (the base set plus the
// characters added for it), and the merged fonts that supply the added
// characters its face lacks, at the font's size in pixels.
const ImWchar* font_glyph_ranges(std::size_t font) {
  const FontExtras& extras = coverage().fonts.at(font);
  return extras.own_ranges.empty() ? overlay_glyph_ranges().data() : extras.own_ranges.data();
}

void add_font_fallbacks(ImFontAtlas& atlas, std::size_t font, float pixels) {
  FontCoverage& state = coverage();
  const FontExtras& face = state.fonts.at(font);
  if (atlas.Fonts.empty()) return;
  const auto merge = [&](std::span<const unsigned char> bytes, int index, const std::vector<ImWchar>& ranges) {
    if (ranges.empty()) return;
    ImFontConfig config;
    config.FontData = const_cast<unsigned char*>(bytes.data());  // only ever read
    config.FontDataSize = static_cast<int>(bytes.size());
    config.FontDataOwnedByAtlas = false;  // embedded or mapped, never the atlas's
    config.FontNo = index;
    config.SizePixels = pixels;
    config.GlyphRanges = ranges.data();
    config.MergeMode = true;
    config.DstFont = atlas.Fonts.back();  // the font just added
    // Scripts beyond Latin have dense, wide glyphs: horizontal oversampling
    // (for subpixel placement of small Latin text) would triple their baking
    // time and atlas space for no visible gain.
    config.OversampleH = 1;
    std::snprintf(config.Name, sizeof config.Name, "overlay fallback %d", index);
    // What AddFont does, minus its copy of the font data: a CJK font is many
    // megabytes, and one copy per face and size would cost far more time and
    // memory than baking the few glyphs it is needed for.
    atlas.ConfigData.push_back(config);
    atlas.ClearTexData();
  };
  merge(dejavu_sans_bytes(), 0, face.sans_ranges);
  for (std::size_t i = 0; i < face.system_ranges.size() && i < state.system.size(); ++i) {
    merge(state.system[i].bytes, state.system[i].index, face.system_ranges[i]);
  }
}

}  // namespace

void load_fonts(ImFontAtlas& atlas, float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  FontTable& table = ui_state().fonts;
  table = FontTable{.scale = scale};
  std::size_t font = 0;
  for (const FontFace& face : font_faces()) {
    for (const float points : face.sizes) {
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;  // the bytes live in the executable
      // For ImGui's own tools; the overlay finds its fonts through the table.
      std::snprintf(config.Name, sizeof config.Name, "overlay %.*s %g",
                    static_cast<int>(face.name.size()), face.name.data(), points);
      const std::span<const unsigned char> bytes = face.bytes();
      const float pixels = std::round(points * scale);
      // ImGui takes a non-const pointer but never writes when it does not own the data.
      ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size()), pixels, &config,
                                                 font_glyph_ranges(font));
      table.fonts.push_back({.font = added, .family = face.family, .points = points});
      add_font_fallbacks(atlas, font, pixels);  // characters added since start-up
      ++font;
    }
  }
}

void note_glyphs(std::string_view text, FontFamily family, float points) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::optional<std::size_t> font;
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    unsigned int c = 0;
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    if (!font) font = baked_font_index(family, points);
    queue_glyph(coverage().queue, *font, c);
  }
}

void set_atlas_size_limit(int pixels) { coverage().size_limit = pixels; }

void build_font_atlas(ImFontAtlas& atlas) {
  FontCoverage& state = coverage();
  atlas.TexDesiredWidth = 0;
  if (!atlas.Build()) {
    // A system font the rasteriser could not bake after all: go on with the
    // embedded faces alone; what only those fonts had shows as U+FFFD.
    for (FontExtras& font : state.fonts) {
      for (const auto& chars : font.system) {
        for (const ImWchar c : chars) state.unavailable.set(c);
      }
      font.system.clear();
    }
    state.system.clear();  // the mappings stay: the atlas's earlier input may point there
    update_ranges(state);
    reload(atlas);
    atlas.Build();
  }
  if (fits(atlas, state.size_limit)) return;
  const int width = atlas.TexWidth;
  const int height = atlas.TexHeight;
  if (const auto wider = atlas_width_within(width, height, state.size_limit)) {
    reload(atlas);
    atlas.TexDesiredWidth = *wider;
    atlas.Build();
    if (fits(atlas, state.size_limit)) return;
  }
  print_diagnostic(fmt::format(
      "[overlay] the fonts with the characters of other scripts need a {} x {} texture, more than "
      "the {} pixels the renderer takes; those characters draw as \uFFFD\n",
      width, height, state.size_limit));
  forget_added(state);
  reload(atlas);
  atlas.TexDesiredWidth = 0;
  atlas.Build();
}

bool extend_atlas_if_needed(ImFontAtlas& atlas) {
  FontCoverage& state = coverage();
  if (state.queue.pending.empty()) return false;
  bool changed = false;
  for (const QueuedGlyph glyph : take_pending(state.queue)) {
    if (place(state, glyph)) changed = true;
    else state.unavailable.set(glyph.c);
  }
  if (!changed) return false;
  update_ranges(state);
  reload(atlas);
  build_font_atlas(atlas);
  return true;
}

void drop_added_glyphs(ImFontAtlas& atlas, int width, int height) {
  FontCoverage& state = coverage();
  print_diagnostic(fmt::format(
      "[overlay] the renderer refused the {} x {} font texture; the characters of other scripts "
      "draw as \uFFFD\n",
      width, height));
  forget_added(state);
  reload(atlas);
  atlas.TexDesiredWidth = 0;
  atlas.Build();
}

bool glyph_unavailable(ImWchar c) { return coverage().unavailable.test(c); }
