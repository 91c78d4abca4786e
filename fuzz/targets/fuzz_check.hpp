#pragma once
// Shared by the fuzz targets: property checks that abort (libFuzzer then keeps
// the input as a crash), and the checks every strict JSON reader must meet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A JSON string literal for text the reader accepted (so valid UTF-8).
inline std::string json_string(const std::string& text) { return nlohmann::json(text).dump(); }

// A rejection is one line that names a line and column inside the text.
inline void check_fault_text(std::string_view text, const std::string& fault) {
  FUZZ_CHECK(!fault.empty());
  FUZZ_CHECK(fault.find('\n') == std::string::npos);
  const auto at = fault.find("at line ");
  FUZZ_CHECK(at != std::string::npos);
  std::size_t line = 0;
  std::size_t column = 0;
  FUZZ_CHECK(std::sscanf(fault.c_str() + at, "at line %zu, column %zu", &line, &column) == 2);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  FUZZ_CHECK(line >= 1 && line <= lines);
  FUZZ_CHECK(column <= text.size() + 1);  // nlohmann counts the end of input as a column
}

// A value the reader took apart but refused for a control character in one
// of its strings (a token that could never be sent): the text is JSON, the
// fault names the field, and that field's string does hold one.
inline bool is_control_character_fault(std::string_view text, const std::string& fault) {
  constexpr std::string_view tail = "\" holds a control character";
  if (!fault.starts_with('"') || !fault.ends_with(tail)) return false;
  const std::string key = fault.substr(1, fault.size() - 1 - tail.size());
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  const auto value = nlohmann::json::parse(text, nullptr, false);
  FUZZ_CHECK(value.is_object() && value.contains(key) && value.at(key).is_string());
  const auto field = value.at(key).get<std::string>();
  FUZZ_CHECK(std::ranges::any_of(field, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  }));
  return true;
}

// Whatever a strict reader accepts is JSON: one value, nothing after it (NUL
// bytes included, which nlohmann alone would take for the end).
inline void check_is_json(std::string_view text) {
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  FUZZ_CHECK(nlohmann::json::accept(text));
}

// How deep objects and arrays nest in a valid JSON text.
inline std::size_t nesting_depth(std::string_view json) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}
