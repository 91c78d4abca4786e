#pragma once
// What the UI keeps per ImGui context: the text helpers' recorder and open
// rows, the fonts baked into the context's atlas and the characters added to
// them. Whoever creates a context keeps one for the context's lifetime and
// attaches it (it is reached through the context's io.UserData) before the
// first frame and before the fonts are loaded.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/fonts.hpp"

struct DrawRecorder;
struct Row;

// The characters beyond the base set and the fonts that supply them
// (font_fallback.cpp); made when the first one is needed.
struct FontCoverage;
struct FontCoverageEnd {
  void operator()(FontCoverage* coverage) const;
};

// The display forms of the texts that read right to left drawn in this frame
// and the one before (display_text.hpp), by text: shaping every label anew
// each frame cost more than the rest of the map's frame.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using DisplayForms = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
struct DisplayTextCache {
  int frame = -1;  // the ImGui frame `current` is for
  DisplayForms current, previous;
};

struct UiState {
  DrawRecorder* recorder = nullptr;
  Row* innermost_row = nullptr;
  FontTable fonts;  // what load_fonts baked into the atlas
  std::unique_ptr<FontCoverage, FontCoverageEnd> coverage;
  DisplayTextCache display_forms;
};

void attach_ui_state(UiState& state);

// The state attached to the current context.
UiState& ui_state();
