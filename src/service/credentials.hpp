#pragma once
// The stored access token: "overlay-auth.json" in the data directory, with the
// feed URL it was issued for. Only the poller thread uses these.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct StoredAuth {
  std::string token;
  std::string me_url;
};

// The file's text as written: four lines, token first.
std::expected<std::string, std::string> render_stored_auth(const StoredAuth& auth);
// Both fields required; unknown keys skipped; a token holding a control
// character makes the file invalid.
std::expected<StoredAuth, std::string> read_stored_auth(std::string_view text);

// The stored token when the file is valid and was written for this same feed
// URL (byte for byte); otherwise nothing. Never reports anything.
std::optional<std::string> load_stored_token(std::string_view feed_url);
// Writes the file (mode 0600 from its first byte) through a temporary file in
// the same directory and a rename, so a crash never leaves half a file.
std::expected<void, std::string> save_stored_token(std::string_view feed_url, std::string_view token);
// Deletes the file; every failure is ignored.
void clear_stored_token();
