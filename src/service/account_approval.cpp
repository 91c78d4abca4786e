#include "service/account_approval.hpp"

// Placeholder until linking lands.
std::expected<void, std::string> open_account_approval(const std::string&) {
  return std::unexpected(std::string("xdg-open failed (not available yet); install xdg-utils"));
}
