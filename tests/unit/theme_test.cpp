/*
 * Pins down the look the UI code gives ImGui: style colours and metrics, how a TextStyle turns
 * into family, size and colour, and which baked font serves a wanted size. Each test builds its
 * own HeadlessImGui first, because the style, the font atlas and the text measurements are all
 * read through ImGui's current context. Tests that need the overlay's faces ask for them in the
 * constructor, except the one that fills the atlas itself at scale 2. Sizes are given in points
 * and equal pixels only while ui_scale() is 1.
 */
#include <gtest/gtest.h>

#include "support/headless_imgui.hpp"
#include "ui/font_fallback.hpp"
#include "ui/fonts.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"
#include "ui/theme.hpp"

namespace {

// Converts ImGui's float colour to Rgba so that the tests can compare it exactly with whole
// numbers. It reads the live style, so a context must exist.
Rgba colour(ImGuiCol id) { return to_rgba(ImGui::GetStyle().Colors[id]); }

TEST(Theme, ColoursOnTheDarkBase) {
  HeadlessImGui gui;
  // Rows with three numbers leave alpha to Rgba's default; only the window background (214) and
  // the text selection (89) state their own.
  const struct {
    ImGuiCol id;
    Rgba expected;
  } cases[] = {
      {ImGuiCol_Text, {221, 213, 191}},
      {ImGuiCol_TextDisabled, {151, 152, 141}},
      {ImGuiCol_WindowBg, {18, 22, 18, 214}},
      {ImGuiCol_Border, {48, 56, 47}},
      {ImGuiCol_Button, {25, 29, 24}},
      {ImGuiCol_ButtonHovered, {48, 56, 47}},
      {ImGuiCol_ButtonActive, {167, 78, 55}},
      {ImGuiCol_Header, {25, 29, 24}},
      {ImGuiCol_HeaderHovered, {48, 56, 47}},
      {ImGuiCol_HeaderActive, {167, 78, 55}},
      {ImGuiCol_FrameBg, {25, 29, 24}},
      {ImGuiCol_Separator, {48, 56, 47}},
      {ImGuiCol_TableRowBgAlt, {25, 29, 24}},
      {ImGuiCol_TextSelectedBg, {243, 255, 206, 89}},
  };
  for (const auto& c : cases) EXPECT_EQ(colour(c.id), c.expected) << ImGui::GetStyleColorName(c.id);
  // Not listed: stays the dark theme's (modal dimming, plots).
  ImGuiStyle dark;
  // Given a pointer, StyleColorsDark fills that style and leaves the context's own alone, so the
  // themed colours can still be compared with it.
  ImGui::StyleColorsDark(&dark);
  EXPECT_EQ(colour(ImGuiCol_PlotLines), to_rgba(dark.Colors[ImGuiCol_PlotLines]));
  EXPECT_EQ(colour(ImGuiCol_ModalWindowDimBg), to_rgba(dark.Colors[ImGuiCol_ModalWindowDimBg]));
}

TEST(Theme, SquareCornersStrokesAndSpacing) {
  HeadlessImGui gui;
  const ImGuiStyle& s = ImGui::GetStyle();
  for (float rounding : {s.WindowRounding, s.PopupRounding, s.FrameRounding, s.ChildRounding,
                         s.GrabRounding, s.TabRounding, s.ScrollbarRounding})
    EXPECT_EQ(rounding, 0.0f);
  EXPECT_EQ(s.WindowBorderSize, 1.0f);
  EXPECT_EQ(s.FrameBorderSize, 1.0f);
  EXPECT_EQ(s.PopupBorderSize, 1.0f);
  EXPECT_EQ(s.WindowPadding.x, 10.0f);
  EXPECT_EQ(s.WindowPadding.y, 10.0f);
  EXPECT_EQ(s.ItemSpacing.x, 8.0f);
  EXPECT_EQ(s.ItemSpacing.y, 6.0f);
  EXPECT_EQ(s.FramePadding.x, 10.0f);
  EXPECT_EQ(s.FramePadding.y, 5.0f);
}

TEST(TextStyle, AttributesToFontSizeAndColour) {
  HeadlessImGui gui(ImVec2(1280, 720), true, true);
  // Ties the literal 123, 119, 108 in the rows below to the palette's weak text.
  EXPECT_EQ(palette::weak_text, (Rgba{123, 119, 108}));
  // An explicit size or colour wins over what the flags imply: monospace with size 22 gives 22
  // instead of monospace_points, and weak with white gives white.
  const struct {
    TextStyle style;
    FontFamily family;
    float points;
    Rgba colour;
  } cases[] = {
      {{}, FontFamily::sans, body_points, palette::text},
      {{.heading = true}, FontFamily::sans, heading_points, palette::text},
      {{.small = true, .weak = true}, FontFamily::sans, small_points, {123, 119, 108}},
      {{.monospace = true}, FontFamily::mono, monospace_points, palette::text},
      {{.strong = true}, FontFamily::sans, body_points, {221, 213, 191}},
      {{.weak = true, .italics = true}, FontFamily::oblique, body_points, {123, 119, 108}},
      {{.monospace = true, .strong = true, .size = 22.0f, .colour = palette::accent},
       FontFamily::mono, 22.0f, palette::accent},
      {{.weak = true, .colour = palette::white}, FontFamily::sans, body_points, palette::white},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(style_family(c.style), c.family);
    EXPECT_EQ(style_points(c.style), c.points);
    EXPECT_EQ(style_colour(c.style), c.colour);
    EXPECT_FLOAT_EQ(line_height(c.style), c.points);
  }
}

TEST(Fonts, EveryFaceHasTheGlyphsTheTextsUse) {
  HeadlessImGui gui(ImVec2(1280, 720), true, true);
  for (FontFamily family : {FontFamily::sans, FontFamily::mono, FontFamily::oblique}) {
    ImFont* font = find_font(family, body_points).font;
    ASSERT_NE(font, nullptr);
    // ProggyClean is ImGui's built-in font; finding its name here would mean the real face was not
    // loaded.
    EXPECT_STRNE(font->GetDebugName(), "ProggyClean.ttf, 13px");
    // FindGlyphNoFallback returns null for a missing glyph, where FindGlyph would hide the gap
    // behind a substitute. int{'A'} gives the list a single element type, which the loop needs.
    for (ImWchar c : {0x00A4, 0x00B7, 0x00D7, 0x2014, 0x2026, 0x2212, 0x00E9, int{'A'}})
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << font->GetDebugName() << " U+" << std::hex << c;
  }
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], find_font(FontFamily::sans, body_points).font)
      << "DejaVu Sans at body size is the default font";
}

TEST(Fonts, MonospaceFaceIsMonospaced) {
  HeadlessImGui gui(ImVec2(1280, 720), true, true);
  const TextStyle mono{.monospace = true};
  EXPECT_FLOAT_EQ(text_size("iiiiiiii", mono).x, text_size("WWWWWWWW", mono).x);
  // The counter-check: in the default face the widths differ, so the equality above is not just
  // text_size ignoring its glyphs.
  EXPECT_LT(text_size("iiiiiiii", {}).x, text_size("WWWWWWWW", {}).x);
}

TEST(Fonts, NearestBakedSizeIsScaledToTheWantedSize) {
  HeadlessImGui gui(ImVec2(1280, 720), true, true);
  const FontChoice exact = find_font(FontFamily::mono, 22.0f);
  EXPECT_EQ(exact.font->FontSize, 22.0f);
  EXPECT_EQ(exact.pixels, 22.0f);
  // No 21-pixel font is baked, so the 22-pixel one is returned with pixels set to 21, the size to
  // draw it at.
  const FontChoice between = find_font(FontFamily::mono, 21.0f);
  EXPECT_EQ(between.font, exact.font);
  EXPECT_FLOAT_EQ(between.pixels, 21.0f);
  EXPECT_FLOAT_EQ(text_size("ABCD", {.monospace = true, .size = 11.0f}).x,
                  text_size("ABCD", {.monospace = true, .size = 22.0f}).x / 2.0f);
  EXPECT_EQ(ui_scale(), 1.0f);
}

TEST(Fonts, HiDpiScaleBakesLargerPixels) {
  HeadlessImGui gui(ImVec2(2560, 1440), true, false);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // The old fonts must go before load_fonts adds those for scale 2, and Build must run before they
  // are used. Points then double: 22 becomes 44 and 12 becomes 24.
  atlas.Clear();
  load_fonts(atlas, 2.0f);
  ASSERT_TRUE(atlas.Build());
  EXPECT_EQ(ui_scale(), 2.0f);
  EXPECT_EQ(find_font(FontFamily::sans, body_points).pixels, 26.0f);
  EXPECT_EQ(find_font(FontFamily::mono, 22.0f).font->FontSize, 44.0f);
  EXPECT_EQ(pt(12.0f), 24.0f);
}

TEST(Fonts, WithoutOverlayFontsFallsBackToTheDefaultFont) {
  HeadlessImGui gui;
  // Even the fallback keeps the wanted 22 pixels, so text is laid out at the requested size
  // whichever face draws it.
  const FontChoice choice = find_font(FontFamily::mono, 22.0f);
  EXPECT_EQ(choice.font, ImGui::GetIO().Fonts->Fonts[0]);
  EXPECT_EQ(choice.pixels, 22.0f);
  EXPECT_EQ(ui_scale(), 1.0f);
}

}  // namespace
