// The stored credentials file, which anything with the user's rights may have
// written. What reads is JSON, renders to the four-line file and reads back
// the same; a rejection names its line and column.
#include <algorithm>

#include "fuzz_check.hpp"
#include "service/credentials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto auth = read_stored_auth(text);
  if (!auth) {
    if (!is_control_character_fault(text, auth.error())) check_fault_text(text, auth.error());
    return 0;
  }
  check_is_json(text);
  const auto rendered = render_stored_auth(*auth);
  FUZZ_CHECK(rendered.has_value());
  FUZZ_CHECK(std::count(rendered->begin(), rendered->end(), '\n') == 4);
  FUZZ_CHECK(rendered->starts_with("{\n  \"token\": ") && rendered->ends_with("\n}\n"));
  const auto reread = read_stored_auth(*rendered);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(reread->token == auth->token && reread->me_url == auth->me_url);
  return 0;
}
