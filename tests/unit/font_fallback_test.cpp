// Characters beyond the base glyph set join the real atlas between frames:
// from DejaVu where it has them, else from a system font that fontconfig
// finds (the test machine has the CJK fonts the install script installs); a
// character no font has, and one above U+FFFF, draws as U+FFFD.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/headless_imgui.hpp"
#include "ui/display_text.hpp"
#include "ui/font_fallback.hpp"
#include "ui/fonts.hpp"
#include "ui/glyph_queue.hpp"
#include "ui/text_style.hpp"

namespace {

std::vector<unsigned> code_points(const std::string& text) {
  std::vector<unsigned> out;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    unsigned c = 0;
    p += ImTextCharFromUtf8(&c, p, text.data() + text.size());
    if (c != ' ') out.push_back(c);
  }
  return out;
}

struct Family {
  FontFamily family;
  float points;
  const char* name;
};
constexpr Family families[] = {{FontFamily::sans, body_points, "sans"},
                               {FontFamily::sans, heading_points, "heading"},
                               {FontFamily::mono, 22.0f, "mono 22"},
                               {FontFamily::oblique, body_points, "oblique"}};

// Rebuilds the atlas as the loop does between frames; true when it changed.
bool between_frames() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (!extend_atlas_if_needed(atlas)) return false;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  return true;
}

TEST(FontFallback, LatinTextLeavesTheAtlasAsItIs) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const int glyphs_before = atlas.Fonts[0]->Glyphs.Size;
  const int height_before = atlas.TexHeight;
  // ImGui's lookup tables span up to the highest code point: for Latin text
  // they end at the minus sign, not at U+FFFD.
  for (const ImFont* font : atlas.Fonts) EXPECT_EQ(font->IndexLookup.Size, 0x2212 + 1);
  imgui.frame([&] {
    label("Quorvel");
    label("Tyrannosaurus  \u00b7  Male");
    label("Connecting to The Tarnwick service\u2026");
    label("X -259410   Y 25563   Z 29595 \u2212 \u00d7 \u00a44,820", {.monospace = true});
  });
  EXPECT_FALSE(between_frames());
  EXPECT_EQ(atlas.Fonts[0]->Glyphs.Size, glyphs_before);
  EXPECT_EQ(atlas.TexHeight, height_before);
  for (const ImFont* font : atlas.Fonts) EXPECT_EQ(font->IndexLookup.Size, 0x2212 + 1);
}

TEST(FontFallback, NamesInOtherScriptsJoinTheAtlasAfterTheFrameThatDrewThem) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  struct Script {
    const char* name;
    std::string text;
  };
  // Each script in the families and sizes of `families`: only those get its characters.
  const std::vector<Script> scripts = {
      {"Cyrillic", "Звёздочка"},     {"Greek", "Τυραννόσαυρος"},   {"Chinese", "霸王龙"},
      {"Japanese", "ティラノサウルス"}, {"Korean", "티라노사우루스"},
  };
  for (const Script& s : scripts) {
    for (const Family& f : families) {
      const ImFont* font = find_font(f.family, f.points).font;
      for (const unsigned c : code_points(s.text)) {
        EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
            << s.name << " U+" << std::hex << c << " is in the base set";
      }
    }
  }
  imgui.frame([&] {
    ImGui::Begin("names");
    for (const Script& s : scripts) {
      label(s.text);
      label(s.text, {.heading = true});
      label(s.text, {.monospace = true, .size = 22.0f});
      label(s.text, {.italics = true});
    }
    ImGui::End();
  });
  ASSERT_TRUE(between_frames());
  EXPECT_FALSE(between_frames());  // nothing new since

  for (const Script& s : scripts) {
    for (const Family& f : families) {
      SCOPED_TRACE(std::string(s.name) + " in " + f.name);
      const ImFont* font = find_font(f.family, f.points).font;
      for (const unsigned c : code_points(s.text)) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_NE(glyph, nullptr) << "U+" << std::hex << c;
        EXPECT_TRUE(glyph->Visible && glyph->X1 > glyph->X0 && glyph->Y1 > glyph->Y0) << "U+" << std::hex << c;
        EXPECT_FALSE(glyph_unavailable(static_cast<ImWchar>(c)));
      }
    }
  }
  // The base set is still there, at the same sizes.
  const FontChoice body = find_font(FontFamily::sans, body_points);
  EXPECT_EQ(body.font->FontSize, body_points);
  for (const unsigned c : code_points("Aé—…−¤")) EXPECT_NE(body.font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
  imgui.frame([&] { label("Звёздочка  ·  霸王龙"); });  // draws with the new atlas
}

// A name that reads right to left is drawn in its joined forms: those join
// the atlas (from DejaVu, or from a system font for the forms it lacks, such
// as Urdu's), the letters as sent do not, as nothing draws them.
TEST(FontFallback, RightToLeftNamesJoinTheAtlasInTheirDrawnForms) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  const std::vector<std::string> names = {"صقر الصحراء", "ليلى", "پدر", "ہے", "אורי בן-דוד"};
  imgui.frame([&] {
    ImGui::Begin("names");
    for (const std::string& name : names) {
      label(name);
      label(name, {.heading = true});
      label(name, {.monospace = true, .size = 22.0f});
      label(name, {.italics = true});
    }
    ImGui::End();
  });
  ASSERT_TRUE(between_frames());
  for (const std::string& name : names) {
    const std::string shown = display_text(name);
    ASSERT_NE(shown, name);
    for (const Family& f : families) {
      SCOPED_TRACE(name + " in " + f.name);
      const ImFont* font = find_font(f.family, f.points).font;
      for (const unsigned c : code_points(shown)) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_NE(glyph, nullptr) << "U+" << std::hex << c;
        EXPECT_TRUE(glyph->Visible && glyph->X1 > glyph->X0) << "U+" << std::hex << c;
      }
      // Letters as sent that are drawn in a joined form never reach the atlas.
      const std::vector<unsigned> drawn = code_points(shown);
      for (const unsigned c : code_points(name)) {
        if (std::ranges::find(drawn, c) != drawn.end()) continue;
        EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << c;
      }
    }
  }
}

TEST(FontFallback, CharactersNoFontHasDrawAsTheReplacementGlyph) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  // U+0378 is unassigned; U+1F996 (a sauropod emoji) lies above U+FFFF.
  const std::string unknown = "\u0378";
  const std::string astral = "\U0001F996";
  imgui.frame([&] {
    label("Rex " + unknown);
    label("Rex " + astral);
  });
  between_frames();  // the replacement glyph itself joins (unless a name brought it already)
  EXPECT_FALSE(between_frames());
  EXPECT_TRUE(glyph_unavailable(0x0378));
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    const ImFont* font = find_font(f.family, f.points).font;
    EXPECT_EQ(font->FallbackChar, 0xFFFD);  // not "?"
    const ImFontGlyph* replacement = font->FindGlyph(0x0378);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->Codepoint, 0xFFFDu);
    EXPECT_TRUE(replacement->Visible);
    // Above U+FFFF the text decodes to U+FFFD itself, which the atlas holds.
    const std::vector<unsigned> decoded = code_points(astral);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(font->FindGlyph(static_cast<ImWchar>(decoded[0])), replacement);
    EXPECT_NE(font->FindGlyph('?'), replacement);
  }
}

// All 20,992 CJK unified ideographs as one string.
std::string every_ideograph() {
  std::string name;
  for (unsigned c = 0x4E00; c <= 0x9FFF; ++c) {
    name += static_cast<char>(0xE0 | (c >> 12));
    name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    name += static_cast<char>(0x80 | (c & 0x3F));
  }
  return name;
}

// A feed name made of a whole script: the heading that draws it gets at most
// the cap of its characters, the rest draws as U+FFFD, the fonts that never
// drew it get none of it, and the atlas stays small.
TEST(FontFallback, ANameOfAWholeScriptStaysWithinTheCapAndTheFontsThatDrawIt) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  const std::string name = every_ideograph();
  imgui.frame([&] {
    ImGui::Begin("My Dino");
    label(name, {.heading = true});
    ImGui::End();
  });
  ASSERT_TRUE(between_frames());
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const ImFont* heading = find_font(FontFamily::sans, heading_points).font;
  int ideographs = 0;
  for (const unsigned c : code_points(name)) ideographs += heading->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  EXPECT_GT(ideographs, 0);
  EXPECT_LE(ideographs, static_cast<int>(added_glyph_cap));
  const ImFontGlyph* last = heading->FindGlyph(0x9FFF);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Codepoint, 0xFFFDu);
  for (const Family& f : {Family{FontFamily::sans, body_points, "sans"}, Family{FontFamily::mono, 22.0f, "mono 22"},
                          Family{FontFamily::oblique, body_points, "oblique"}}) {
    EXPECT_EQ(find_font(f.family, f.points).font->FindGlyphNoFallback(0x4E00), nullptr) << f.name;
  }
  // Every ideograph in every font made it 4096 x 16384.
  EXPECT_LE(static_cast<long>(atlas.TexWidth) * atlas.TexHeight, 2048L * 2048L)
      << atlas.TexWidth << " x " << atlas.TexHeight;
}

// An atlas that would be larger than the renderer's largest texture is baked
// with the base set (and U+FFFD) instead, with one diagnostic line: text
// keeps drawing.
TEST(FontFallback, AnAtlasBeyondTheTextureLimitFallsBackToTheBaseSet) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  const std::string name = every_ideograph();
  // The name in four sizes makes an atlas wider than 1024 pixels; the base
  // set alone fits in 1024.
  imgui.frame([&] {
    ImGui::Begin("My Dino");
    for (const TextStyle& style : {TextStyle{.heading = true}, TextStyle{}, TextStyle{.small = true},
                                   TextStyle{.monospace = true, .size = 22.0f}}) {
      Row row(line_height(style));
      label(name, style);
    }
    ImGui::End();
  });
  between_frames();
  const ImFont* heading = find_font(FontFamily::sans, heading_points).font;
  ASSERT_NE(heading->FindGlyphNoFallback(0x4E00), nullptr);
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  constexpr int limit = 1024;
  ASSERT_GT(std::max(atlas.TexWidth, atlas.TexHeight), limit);

  set_atlas_size_limit(limit);
  testing::internal::CaptureStderr();
  // Past the cap only a character taken in already joins another font: a rebuild.
  imgui.frame([&] { label("\u4E00", {.italics = true}); });
  ASSERT_TRUE(between_frames());
  const std::string err = testing::internal::GetCapturedStderr();
  set_atlas_size_limit(0);

  EXPECT_LE(atlas.TexWidth, limit);
  EXPECT_LE(atlas.TexHeight, limit);
  heading = find_font(FontFamily::sans, heading_points).font;
  EXPECT_EQ(heading->FindGlyphNoFallback(0x4E00), nullptr);
  EXPECT_NE(heading->FindGlyphNoFallback('A'), nullptr);
  ASSERT_NE(heading->FindGlyph(0x4E00), nullptr);
  EXPECT_EQ(heading->FindGlyph(0x4E00)->Codepoint, 0xFFFDu);
  EXPECT_TRUE(err.starts_with("[overlay] ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  imgui.frame([&] { label("Quorvel \u4E00", {.heading = true}); });
}

// The added characters belong to the context whose text drew them: a second
// context (a second window, or the next test) neither bakes them nor pays for them.
TEST(FontFallback, CharactersJoinOnlyTheAtlasOfTheContextThatDrewThem) {
  HeadlessImGui first(ImVec2(1280, 720), true, true);
  HeadlessImGui second(ImVec2(1280, 720), true, true);
  const ImWchar zhe = 0x0416;  // Ж
  first.frame([] { label("\u0416\u0443\u043a"); });
  ImGui::SetCurrentContext(second.context);
  EXPECT_FALSE(between_frames());
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(zhe), nullptr);
  ImGui::SetCurrentContext(first.context);
  EXPECT_TRUE(between_frames());
  EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(zhe), nullptr);
}

}  // namespace
