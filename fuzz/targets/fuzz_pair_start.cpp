// The link start answer: four required fields. One that reads is JSON and,
// written back out, reads the same; a rejection names its line and column.
#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "service/link_responses.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto start = read_pair_start(text);
  if (!start) {
    if (!is_control_character_fault(text, start.error())) check_fault_text(text, start.error());
    return 0;
  }
  check_is_json(text);
  for (const char* key : {"\"code\"", "\"secret\"", "\"approval_secret\"", "\"expires_in\""}) {
    FUZZ_CHECK(text.find(key) != std::string_view::npos);  // required
  }
  const std::string again = fmt::format(
      R"({{"expires_in":{},"approval_secret":{},"secret":{},"code":{}}})", start->expires_in,
      json_string(start->approval_secret), json_string(start->secret), json_string(start->code));
  const auto reread = read_pair_start(again);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(reread->code == start->code && reread->secret == start->secret &&
             reread->approval_secret == start->approval_secret &&
             reread->expires_in == start->expires_in);
  return 0;
}
