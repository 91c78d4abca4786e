#include "platform_linux/text_rules.hpp"

#include <cstdlib>
#include <cwctype>

#include <fmt/format.h>
#include <locale.h>

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes the character at bytes[i]; on an ill-formed sequence returns
// U+FFFD and the length of its maximal ill-formed prefix (at least 1).
std::pair<char32_t, std::size_t> decode_at(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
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
    return {replacement, 1};
  }
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return {replacement, k};
    const unsigned char b = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {replacement, k};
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

// glibc's C.UTF-8 carries the Unicode case tables; a private locale object
// keeps the process locale untouched.
char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool utf8_well_formed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [c, n] = decode_at(bytes, i);
    if (c == replacement && !(n == 3 && bytes.substr(i, 3) == "\xEF\xBF\xBD")) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [c, n] = decode_at(bytes, i);
    append_utf8(out, c);
    i += n;
  }
  return out;
}

std::string lower_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [c, n] = decode_at(bytes, i);
    append_utf8(out, to_lower(c));
    i += n;
  }
  return out;
}

bool lower_lossy_contains(std::string_view bytes, std::string_view lower_pattern) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return lower_lossy(bytes).find(lower_pattern) != std::string::npos;
    }
  }
  // ASCII lower-cases byte by byte and no ASCII text holds a non-ASCII pattern.
  if (lower_pattern.size() > bytes.size()) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (std::size_t at = 0; at + lower_pattern.size() <= bytes.size(); ++at) {
    std::size_t k = 0;
    while (k < lower_pattern.size() && lower(bytes[at + k]) == lower_pattern[k]) ++k;
    if (k == lower_pattern.size()) return true;
  }
  return false;
}

std::string game_match_pattern() {
  const char* value = std::getenv("OVERLAY_GAME_MATCH");
  if (value == nullptr || !utf8_well_formed(value)) return "theisle";
  return value;
}

std::string quote_escaped(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, n] = decode_at(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_control(c)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else append_utf8(out, c);
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string_view trim_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::uint32_t> parse_pid_text(std::string_view text) {
  text = trim_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string expected_comm(std::string_view executable_name) {
  constexpr std::size_t comm_bytes = 15;
  if (executable_name.size() <= comm_bytes) return std::string(executable_name);
  const auto cut = static_cast<unsigned char>(executable_name[comm_bytes]);
  if ((cut & 0xC0) == 0x80) return std::string(executable_name);  // mid-character
  return std::string(executable_name.substr(0, comm_bytes));
}
