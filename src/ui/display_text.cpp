#include "ui/display_text.hpp"

#include <cstddef>
#include <vector>

#include <fribidi.h>

#include "base/utf8.hpp"

namespace {

bool right_to_left(char32_t c) { return FRIBIDI_IS_RTL(fribidi_get_bidi_type(c)) != 0; }

// Characters with no glyph of their own that only steer the layout: joiners
// and non-joiners, direction marks, embeddings, overrides and isolates, the
// word joiner, and the zero-width no-break space FriBidi leaves behind where
// it joined lam and alef into one ligature.
bool layout_control(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

void append_line(std::string& out, std::string_view line) {
  std::vector<FriBidiChar> chars;
  chars.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    const DecodedChar d = decode_utf8_at(line, at);
    chars.push_back(d.value);
    at += d.length;
  }
  const auto len = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  std::vector<FriBidiArabicProp> joining(chars.size());
  fribidi_get_bidi_types(chars.data(), len, types.data());
  fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  constexpr FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  // Zero: FriBidi could not allocate; the line is drawn as it came.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction,
                                          levels.data()) != 0) {
    fribidi_get_joining_types(chars.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(flags, levels.data(), len, joining.data(), chars.data());
    // Zero: no memory for the reordering; the line is drawn in logical order.
    [[maybe_unused]] const FriBidiLevel reordered = fribidi_reorder_line(
        flags, types.data(), len, 0, direction, levels.data(), chars.data(), nullptr);
  }
  for (const FriBidiChar c : chars) {
    if (!layout_control(c)) append_utf8(out, c);
  }
}

}  // namespace

bool reads_right_to_left(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const DecodedChar d = decode_utf8_at(text, at);
    if (right_to_left(d.value)) return true;
    at += d.length;
  }
  return false;
}

std::string display_text(std::string_view text) {
  if (!reads_right_to_left(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    append_line(out, text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}
