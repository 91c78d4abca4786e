#pragma once
// The link service's two answers, read with the strict JSON rules. Apart from
// the link procedure so the readers stand alone (tests, fuzzing).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The link start response; all four fields required.
struct PairStart {
  std::string code;
  std::string secret;
  std::string approval_secret;
  std::uint64_t expires_in = 0;
};

// A link status response; all fields optional.
struct PairStatus {
  std::optional<std::string> status;
  std::optional<std::string> token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> error;
};

// True when text holds a control character (U+0000 to U+001F or U+007F). The
// token, the secret and the code travel in request headers, the query and the
// browser's command line, where such a character breaks the request locally:
// a token holding one would never be refused by the service, and the
// installation would never link again.
bool has_control_character(std::string_view text);

// Both readers refuse a code, secret or token holding a control character.
std::expected<PairStart, std::string> read_pair_start(std::string_view text);
std::expected<PairStatus, std::string> read_pair_status(std::string_view text);
