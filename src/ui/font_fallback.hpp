#pragma once
// Characters beyond the base glyph set: players' names, species and error
// texts in Cyrillic, Greek, Chinese, Japanese, Korean and so on. Texts report
// their characters as they are drawn; between frames the atlas is rebuilt
// with the new ones, each from the face's own DejaVu font when it has it,
// else from DejaVu Sans, else from a system font that fontconfig finds. So
// nothing beyond the base set is loaded or baked until it is needed.
//
// A character that no font has draws as the replacement glyph U+FFFD (the
// atlas's fallback glyph once it holds U+FFFD, which it does from the first
// character beyond the base set on), as do characters above U+FFFF, which the
// 16-bit ImWchar of this ImGui build cannot hold (ImGui decodes them to U+FFFD).
#include <string_view>

#include <imgui.h>

#include "ui/fonts.hpp"

// Notes the characters of a text being drawn (GUI thread). Cheap for text the
// atlas already covers.
void note_glyphs(std::string_view utf8);

// Between frames: when noted characters are not in the atlas yet and some
// font has them, clears the atlas, loads the fonts again with them at the
// scale of the last load_fonts and builds it. True when the atlas changed; the
// renderer's font texture must then be made again.
bool extend_atlas_if_needed(ImFontAtlas& atlas);

// For load_fonts: the glyph ranges a face is baked with (the base set plus the
// characters added for it), and the merged fonts that supply the added
// characters the face itself lacks, at the face's size in pixels.
const ImWchar* face_glyph_ranges(FontFamily family);
void add_face_fallbacks(ImFontAtlas& atlas, FontFamily family, float pixels);

// Characters added so far that no installed font has (tests, diagnostics).
bool glyph_unavailable(ImWchar c);
