/*
 * Decodes and encodes UTF-8 one character at a time. decode_utf8_at is the base: validation, lossy
 * conversion and single_line step through text by the length it returns, which is never zero, so
 * their loops end. It does not check its starting index, so the callers test it first. utf8_cut
 * skips decoding and relies on its input being well-formed.
 */
#include "base/utf8.hpp"

DecodedChar decode_utf8_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  // C0 and C1 could only start overlong two-byte forms, so they fall through to the error.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {replacement_character, 1};
  }
  // Only the second byte has a narrower range: E0 80 to E0 9F would be overlong, and F4 90 onwards
  // would exceed U+10FFFF.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= bytes.size()) return {replacement_character, k};
    const unsigned char b = byte(at + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    // The offending byte is not consumed: E2 82 41 gives one replacement of length 2, then 'A'.
    if (b < lo || b > hi) return {replacement_character, k};
    // For E2 82 AC, value goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool utf8_well_formed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedChar c = decode_utf8_at(bytes, i);
    // A replacement character written out in the text is well-formed.
    if (c.value == replacement_character && bytes.substr(i, 3) != "\xEF\xBF\xBD") return false;
    i += c.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedChar c = decode_utf8_at(bytes, i);
    // One bad byte grows to three, so the reserved size may be exceeded.
    append_utf8(out, c.value);
    i += c.length;
  }
  return out;
}

std::size_t utf8_cut(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // With "a€" (61 E2 82 AC) and max_bytes 3, cut goes 3, 2, 1 and keeps "a".
  std::size_t cut = max_bytes;
  // Back over continuation bytes to the start of the character cut through.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string single_line(std::string_view text, std::size_t max_characters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = decode_utf8_at(text, at);
    at += c.length;
    if (c.value == U'\n' || c.value == U'\r') break;
    // Tested before appending, so text of exactly the maximum stays whole; with 3, "abcd" becomes
    // "ab…".
    if (characters == max_characters) {
      // Over: the last character kept gives way to the ellipsis.
      std::size_t last = out.size();
      while (last > 0 && (static_cast<unsigned char>(out[last - 1]) & 0xC0) == 0x80) --last;
      if (last > 0) --last;
      out.resize(last);
      append_utf8(out, U'\u2026');
      return out;
    }
    const bool control = c.value < 0x20 || (c.value >= 0x7F && c.value < 0xA0);
    append_utf8(out, control ? U' ' : c.value);
    ++characters;
  }
  return out;
}
