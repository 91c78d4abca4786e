#pragma once
// What the UI keeps per ImGui context: the text helpers' recorder and open
// rows, the fonts baked into the context's atlas and the characters added to
// them. Whoever creates a context keeps one for the context's lifetime and
// attaches it (it is reached through the context's io.UserData) before the
// first frame and before the fonts are loaded.
#include <memory>

#include "ui/fonts.hpp"

struct DrawRecorder;
struct Row;

// The characters beyond the base set and the fonts that supply them
// (font_fallback.cpp); made when the first one is needed.
struct FontCoverage;
struct FontCoverageEnd {
  void operator()(FontCoverage* coverage) const;
};

struct UiState {
  DrawRecorder* recorder = nullptr;
  Row* innermost_row = nullptr;
  FontTable fonts;  // what load_fonts baked into the atlas
  std::unique_ptr<FontCoverage, FontCoverageEnd> coverage;
};

void attach_ui_state(UiState& state);

// The state attached to the current context.
UiState& ui_state();
