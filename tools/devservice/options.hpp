#pragma once
// The development service's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct DevOptions {
  int port = 8765;                  // 0: the system picks a free port
  unsigned approve_after = 3;       // status polls answered "pending" before a code links
  bool approve_now = false;         // codes are approved as soon as they are issued
  std::optional<std::string> token; // an access token valid from the start
  std::string version = "0.3.0";    // the release manifest's version
  std::uint64_t expires_in = 600;   // lifetime of a pairing code, seconds
  unsigned revoke_after = 0;        // feed answers per token before it turns 401; 0: never
  bool quiet = false;               // no request log on standard error
  bool world_names = false;         // names and species in Cyrillic, Greek, Chinese, Japanese, Korean
  unsigned pace = 1;                // the world's clock runs this many times faster than the real one
  unsigned party_churn = 0;         // world seconds between changes of the party; 0: one steady member
  std::optional<std::string> token_file;  // issued tokens kept here, so they outlive a restart
};

struct ShowUsage {};

// The options, the request to print the usage text, or an error text.
using ParsedOptions = std::variant<DevOptions, ShowUsage, std::string>;

ParsedOptions parse_options(const std::vector<std::string>& args);

const char* usage_text();
