#pragma once
// Texts as they are drawn. ImGui lays a text's characters out left to right
// in the order they come, so a name in Arabic, Persian, Urdu or Hebrew would
// read backwards and Arabic letters would stand apart. display_text gives the
// characters in the order and the forms to draw them: each line's runs in
// visual order (the Unicode bidirectional algorithm, through FriBidi; a line
// takes its direction from its first strong letter), Arabic letters joined
// (their presentation forms, U+FB50–U+FDFF and U+FE70–U+FEFF, lam-alef as one
// ligature), brackets mirrored inside right-to-left runs, and the invisible
// characters that steer joining and direction left out, as they have no
// glyph. For drawing only: the feed's texts are stored and compared as
// received. Pure.
#include <string>
#include <string_view>

// True when some character of the text reads right to left or asks for a
// right-to-left run (the only texts display_text changes).
bool reads_right_to_left(std::string_view text);

// The text to draw: the text itself unless it reads right to left, else its
// shaped visual form, line by line, each ill-formed part of the UTF-8 as one
// U+FFFD (as ImGui would draw it).
std::string display_text(std::string_view text);
