#pragma once
// Characters beyond the base glyph set: players' names, species and error
// texts in Cyrillic, Greek, Chinese, Japanese, Korean and so on. Texts report
// their characters as they are drawn (glyph_queue.hpp: which fonts, and the
// cap); between frames the atlas is rebuilt with the new ones, each from the
// face's own DejaVu font when it has it, else from DejaVu Sans, else from a
// system font that fontconfig finds. So nothing beyond the base set is loaded
// or baked until it is needed, and then only at the sizes that draw it.
//
// A character that no font has draws as the replacement glyph U+FFFD (the
// atlas's fallback glyph once it holds U+FFFD, which it does from the first
// character beyond the base set on), as do characters above U+FFFF, which the
// 16-bit ImWchar of this ImGui build cannot hold (ImGui decodes them to U+FFFD).
#include <string_view>

#include <imgui.h>

#include "ui/fonts.hpp"

// Adds every face and size to the atlas (DejaVu Sans at body size first, so
// it is the default font), with the characters added so far in this context,
// and records them in the context's font table (ui_state.hpp); the caller
// builds the atlas. scale is the window's content scale (1 on ordinary screens).
void load_fonts(ImFontAtlas& atlas, float scale);

// Notes the characters of a text being drawn in a family and size (GUI
// thread), for the baked font that draws it. Cheap for text the atlas
// already covers. Characters past the cap of glyph_queue.hpp are not added.
void note_glyphs(std::string_view utf8, FontFamily family, float points);

// The largest texture side the renderer takes (GL_MAX_TEXTURE_SIZE); every
// build of the atlas stays within it. 0 (the default): no limit known.
void set_atlas_size_limit(int pixels);

// Builds the atlas from the fonts load_fonts added: without a system font
// the rasteriser could not bake after all, and within the size limit (wider
// when the default width would make it too tall; without the added
// characters, and with one diagnostic line, when no width holds them).
void build_font_atlas(ImFontAtlas& atlas);

// Between frames: when noted characters are not in the atlas yet and some
// font has them, clears the atlas, loads the fonts again with them at the
// scale of the last load_fonts and builds it. True when the atlas changed; the
// renderer's font texture must then be made again. The caller paces it
// (atlas_rules.hpp).
bool extend_atlas_if_needed(ImFontAtlas& atlas);

// The renderer refused the atlas's texture: bakes it again with the base set
// alone (and U+FFFD), so text still draws; the added characters show as the
// replacement glyph from then on. One diagnostic line.
void drop_added_glyphs(ImFontAtlas& atlas, int width, int height);

// Characters added so far that no installed font has (tests, diagnostics).
bool glyph_unavailable(ImWchar c);
