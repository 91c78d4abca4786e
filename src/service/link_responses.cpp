#include "service/link_responses.hpp"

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

std::expected<PairStart, std::string> read_pair_start(std::string_view text) {
  return json_read::read_document<PairStart>(text);
}

std::expected<PairStatus, std::string> read_pair_status(std::string_view text) {
  return json_read::read_document<PairStatus>(text);
}
