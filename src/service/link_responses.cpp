/*
 * Turns the link service's two JSON answers into PairStart and PairStatus. The field tables drive
 * read_document, which checks shape and types; the readers then refuse control characters in the
 * values that are sent on. Callers get either a complete record or a one-line error.
 */
#include "service/link_responses.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "service/json_reader.hpp"

namespace json_read {
template <>
struct Record<PairStart> {
  static constexpr std::array fields{
      required<&PairStart::code>("code"),
      required<&PairStart::secret>("secret"),
      required<&PairStart::approval_secret>("approval_secret"),
      required<&PairStart::expires_in>("expires_in"),
  };
};
// The members are all std::optional, so an absent key and a null both leave the member empty and
// neither is a fault.
template <>
struct Record<PairStatus> {
  static constexpr std::array fields{
      field<&PairStatus::status>("status"),
      field<&PairStatus::token>("token"),
      field<&PairStatus::expires_in>("expires_in"),
      field<&PairStatus::error>("error"),
  };
};
}  // namespace json_read

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::expected<PairStart, std::string> read_pair_start(std::string_view text) {
  auto start = json_read::read_document<PairStart>(text);
  if (!start) return start;
  for (const auto& [key, value] : {std::pair{"code", &start->code}, std::pair{"secret", &start->secret},
                                   std::pair{"approval_secret", &start->approval_secret}}) {
    if (has_control_character(*value)) {
      return std::unexpected(fmt::format("\"{}\" holds a control character", key));
    }
  }
  return start;
}

std::expected<PairStatus, std::string> read_pair_status(std::string_view text) {
  auto status = json_read::read_document<PairStatus>(text);
  // A failed read skips the check and returns its own error; a status without a token is valid, as
  // while approval is pending.
  if (status && status->token && has_control_character(*status->token)) {
    return std::unexpected(std::string("\"token\" holds a control character"));
  }
  return status;
}
