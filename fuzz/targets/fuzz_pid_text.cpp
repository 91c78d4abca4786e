// The pid file's text (another program may have written it) and the text rules
// beside it. parse_pid_text matches a plain model of its format (trimmed, an
// optional "+", digits, at most 4294967295) and round-trips; expected_comm
// cuts only at a character boundary; lossy UTF-8 decoding always yields
// well-formed text and keeps well-formed text as it is.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

std::optional<std::uint32_t> model(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(space) - first + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto pid = parse_pid_text(text);
  FUZZ_CHECK(pid == model(text));
  if (pid) FUZZ_CHECK(parse_pid_text(std::to_string(*pid)) == pid);

  const std::string comm = expected_comm(text);
  FUZZ_CHECK(comm == text || (comm.size() == 15 && text.starts_with(comm)));
  if (utf8_well_formed(text)) FUZZ_CHECK(utf8_well_formed(comm));

  const std::string lossy = utf8_lossy(text);
  FUZZ_CHECK(utf8_well_formed(lossy));
  if (utf8_well_formed(text)) FUZZ_CHECK(lossy == text);
  FUZZ_CHECK(utf8_well_formed(lower_lossy(text)));
  const std::string quoted = quote_escaped(lossy);
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  for (const unsigned char c : quoted) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  return 0;
}
