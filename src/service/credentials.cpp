#include "service/credentials.hpp"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/data_dir.hpp"
#include "service/json_reader.hpp"
#include "service/link_responses.hpp"

namespace json_read {
template <>
struct Record<StoredAuth> {
  static constexpr std::array fields{
      required<&StoredAuth::token>("token"),
      required<&StoredAuth::me_url>("me_url"),
  };
};
}  // namespace json_read

namespace {

constexpr std::string_view auth_file_name = "overlay-auth.json";
}  // namespace

std::expected<std::string, std::string> render_stored_auth(const StoredAuth& auth) {
  try {
    return "{\n  \"token\": " + nlohmann::json(auth.token).dump() + ",\n  \"me_url\": " +
           nlohmann::json(auth.me_url).dump() + "\n}\n";
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));  // e.g. invalid UTF-8
  }
}

std::expected<StoredAuth, std::string> read_stored_auth(std::string_view text) {
  auto auth = json_read::read_document<StoredAuth>(text);
  // Such a token could never be sent, so the service could never refuse it:
  // the file counts as invalid and the installation links again.
  if (auth && has_control_character(auth->token)) {
    return std::unexpected(std::string("\"token\" holds a control character"));
  }
  return auth;
}

std::optional<std::string> load_stored_token(std::string_view feed_url) {
  const auto text = read_data_file(auth_file_name);
  if (!text) return std::nullopt;
  auto auth = read_stored_auth(*text);
  if (!auth || auth->me_url != feed_url) return std::nullopt;
  return std::move(auth->token);
}

std::expected<void, std::string> save_stored_token(std::string_view feed_url, std::string_view token) {
  const auto text = render_stored_auth({.token = std::string(token), .me_url = std::string(feed_url)});
  if (!text) return std::unexpected(text.error());

  // 0600 from its first byte, replaced whole through a rename, and synced so
  // a linked installation stays linked after a power cut.
  return save_data_file(auth_file_name, *text, {.mode = 0600, .durable = true});
}

void clear_stored_token() { remove_data_file(auth_file_name); }
