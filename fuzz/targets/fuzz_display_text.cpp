// The display form of texts that read right to left (bidirectional order and
// Arabic joining, through FriBidi), for any bytes a feed may carry: mixed
// scripts, direction marks and embeddings left open, joiners, brackets,
// ill-formed UTF-8, several lines. A text with nothing right to left comes
// back as it is; any other comes back as well-formed UTF-8 with as many lines,
// no more characters, the same ASCII letters and digits, and none of the
// invisible characters that steer the layout.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "ui/display_text.hpp"

namespace {

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) ++count;
  return count;
}

std::array<std::size_t, 128> ascii_alnum_counts(std::string_view text) {
  std::array<std::size_t, 128> counts{};
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128 && ((byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'))) {
      ++counts[byte];
    }
  }
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const std::string shown = display_text(text);
  if (!reads_right_to_left(text)) {
    FUZZ_CHECK(shown == text);
    return 0;
  }
  FUZZ_CHECK(utf8_well_formed(shown));
  FUZZ_CHECK(std::count(shown.begin(), shown.end(), '\n') == std::count(text.begin(), text.end(), '\n'));
  FUZZ_CHECK(characters(shown) <= characters(text));
  FUZZ_CHECK(ascii_alnum_counts(shown) == ascii_alnum_counts(text));
  for (std::size_t at = 0; at < shown.size();) {
    const DecodedChar d = decode_utf8_at(shown, at);
    const char32_t c = d.value;
    FUZZ_CHECK(!((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
                 (c >= 0x2060 && c <= 0x2069) || c == 0x061C || c == 0xFEFF));
    at += d.length;
  }
  // The same text always looks the same.
  FUZZ_CHECK(display_text(text) == shown);
  return 0;
}
