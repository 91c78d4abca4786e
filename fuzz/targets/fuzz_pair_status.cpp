// A link status answer: four optional fields. One that reads is JSON and,
// written back out, reads the same; a rejection names its line and column.
#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "service/link_responses.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto status = read_pair_status(text);
  if (!status) {
    if (!is_control_character_fault(text, status.error())) check_fault_text(text, status.error());
    return 0;
  }
  check_is_json(text);
  std::string again = "{\"unknown\":[{\"status\":1}]";
  if (status->status) again += ",\"status\":" + json_string(*status->status);
  if (status->token) again += ",\"token\":" + json_string(*status->token);
  if (status->expires_in) again += fmt::format(",\"expires_in\":{}", *status->expires_in);
  if (status->error) again += ",\"error\":" + json_string(*status->error);
  again += "}";
  const auto reread = read_pair_status(again);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(reread->status == status->status && reread->token == status->token &&
             reread->expires_in == status->expires_in && reread->error == status->error);
  return 0;
}
