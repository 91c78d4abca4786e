#pragma once
// UTF-8 as every part of the program reads it: outside bytes (X11 properties,
// file names, HTTP bodies, the environment) are checked or decoded here, and
// each maximal ill-formed part of a sequence becomes one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t replacement_character = 0xFFFD;

struct DecodedChar {
  char32_t value = 0;       // replacement_character for an ill-formed part
  std::size_t length = 0;   // bytes taken: at least 1
};

// The character at bytes[at] (at < bytes.size()).
DecodedChar decode_utf8_at(std::string_view bytes, std::size_t at);

// Appends c's UTF-8 encoding.
void append_utf8(std::string& out, char32_t c);

// True when bytes are well-formed UTF-8.
bool utf8_well_formed(std::string_view bytes);

// The bytes with each maximal ill-formed part replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The length of the longest start of well-formed `text` that has at most
// `max_bytes` bytes and ends on a character boundary.
std::size_t utf8_cut(std::string_view text, std::size_t max_bytes);

// One line for a panel: the text up to its first line break, control
// characters replaced by spaces, at most `max_characters` characters (a
// longer line keeps max_characters - 1 and ends with "…"). Ill-formed UTF-8
// becomes U+FFFD.
std::string single_line(std::string_view text, std::size_t max_characters);
