// Names that read right to left, as they are drawn: runs in visual order,
// Arabic letters in their joined forms, whatever the text mixes in.
#include <string>

#include <gtest/gtest.h>

#include "ui/display_text.hpp"

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(DisplayText, RightToLeftNamesInVisualOrderWithTheirLettersJoined) {
  const Case cases[] = {
      {"Latin stays", "Quorvel", "Quorvel"},
      {"empty", "", ""},
      {"CJK stays", "霸王龙", "霸王龙"},
      {"Latin with ill-formed bytes stays as received", "Rex\xFF\xC3", "Rex\xFF\xC3"},
      // Hebrew has no joining forms: the letters only turn round.
      {"Hebrew", "שלום", "םולש"},
      // seen initial, lam-alef as one final ligature, meem alone.
      {"Arabic", "سلام", "\uFEE1\uFEFC\uFEB3"},
      // peh initial, dal final, reh alone (dal never joins the next letter).
      {"Persian", "پدر", "\uFEAD\uFEAA\uFB58"},
      // heh goal initial, yeh barree final: forms DejaVu lacks.
      {"Urdu", "ہے", "\uFBAF\uFBA8"},
      // A non-joiner keeps two letters apart and is not drawn.
      {"non-joiner", "ب\u200Cب", "\uFE8F\uFE8F"},
      // Digits after a right-to-left word belong to its run.
      {"Latin first, Hebrew inside", "Rex שלום 42", "Rex 42 םולש"},
      {"Arabic inside Latin and digits", "Rex علي 7", "Rex 7 \uFEF2\uFEE0\uFECB"},
      {"Latin after the digits", "Rex שלום 42 Ada", "Rex 42 םולש Ada"},
      {"Arabic first, Latin after", "علي Rex", "Rex \uFEF2\uFEE0\uFECB"},
      {"Hebrew first, digits keep their order", "שלום 42", "42 םולש"},
      {"Arabic-Indic digits keep their order", "علي ٣٤", "٣٤ \uFEF2\uFEE0\uFECB"},
      {"brackets mirror in a right-to-left run", "(שלום)", "(םולש)"},
      {"ill-formed bytes draw as U+FFFD", "\xFFשלום", "םולש\uFFFD"},
      {"a truncated sequence is one U+FFFD", "שלום\xD7", "\uFFFDםולש"},
      {"direction marks are not drawn", "\u200FRex\u200E", "Rex"},
      {"each line on its own", "שלום\nRex", "םולש\nRex"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_text(c.text), c.shown) << c.name;
    EXPECT_EQ(reads_right_to_left(c.text), c.text != c.shown) << c.name;
  }
}

}  // namespace
