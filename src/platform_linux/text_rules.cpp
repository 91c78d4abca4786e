/*
 * Text helpers for matching window text, quoting output and reading pid files. Matching and
 * quoting walk the input one decoded character at a time, stepping by the byte count the decoder
 * returns; the matcher avoids that decoding when the text is pure ASCII. The one lasting state is
 * a locale object created on first use.
 */
#include "platform_linux/text_rules.hpp"

#include <cstdlib>
#include <cwctype>

#include <fmt/format.h>
#include <locale.h>

#include "base/decimal.hpp"
#include "base/environment.hpp"
#include "base/utf8.hpp"

namespace {

// glibc's C.UTF-8 carries the Unicode case tables; a private locale object
// keeps the process locale untouched.
char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Created once and kept for the life of the process. Where this locale is missing, characters
  // beyond ASCII stay as they are.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string lower_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [c, n] = decode_utf8_at(bytes, i);
    append_utf8(out, to_lower(c));
    i += n;
  }
  return out;
}

bool lower_lossy_contains(std::string_view bytes, std::string_view lower_pattern) {
  for (const char c : bytes) {
    // One byte beyond ASCII sends the whole text down the decoding path.
    if (static_cast<unsigned char>(c) >= 0x80) {
      return lower_lossy(bytes).find(lower_pattern) != std::string::npos;
    }
  }
  // ASCII lower-cases byte by byte and no ASCII text holds a non-ASCII pattern.
  if (lower_pattern.size() > bytes.size()) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // lower_pattern must already be lower case, as only the text's side is converted. An empty
  // pattern matches at 0, even in empty text.
  for (std::size_t at = 0; at + lower_pattern.size() <= bytes.size(); ++at) {
    std::size_t k = 0;
    while (k < lower_pattern.size() && lower(bytes[at + k]) == lower_pattern[k]) ++k;
    if (k == lower_pattern.size()) return true;
  }
  return false;
}

std::string game_match_pattern() {
  // Even empty: a player may mean the first window there is.
  return env_text("OVERLAY_GAME_MATCH").value_or(std::string(default_game_pattern));
}

std::string quote_escaped(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, n] = decode_utf8_at(text, i);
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
  const auto value = parse_decimal(text);
  // Checked before the cast, which would turn 4294967296 into 0.
  if (!value || *value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string expected_comm(std::string_view executable_name) {
  constexpr std::size_t comm_bytes = 15;
  if (executable_name.size() <= comm_bytes) return std::string(executable_name);
  // This is the first byte the cut would drop. UTF-8 continuation bytes have the form 10xxxxxx, so
  // after 14 ASCII letters a two-byte character has its second byte here, and the whole name is
  // returned.
  const auto cut = static_cast<unsigned char>(executable_name[comm_bytes]);
  if ((cut & 0xC0) == 0x80) return std::string(executable_name);  // mid-character
  return std::string(executable_name.substr(0, comm_bytes));
}
