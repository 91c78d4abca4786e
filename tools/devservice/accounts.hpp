#pragma once
// Access tokens and pairing codes of the development service. Every function
// takes the lock itself: the HTTP server calls them from its worker threads
// and the terminal from its own.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using ServiceClock = std::chrono::steady_clock;

struct Pairing {
  std::string secret;           // sent by the overlay with every status poll
  std::string approval_secret;  // carried by the approval page's address
  ServiceClock::time_point expires_at;
  unsigned pending_polls = 0;   // status polls answered "pending" so far
  bool approved = false;
  std::string token;            // issued at the first poll after approval
};

struct IssuedToken {
  std::string value;
  unsigned feeds_served = 0;
};

struct AccountSettings {
  unsigned approve_after = 3;
  bool approve_now = false;
  std::chrono::seconds expires_in{600};
  unsigned revoke_after = 0;  // 0: tokens stay valid until revoked
  // Issued tokens are appended here, one a line, so a restarted service
  // still accepts them; empty: they live in memory only.
  std::string token_file;
};

struct Accounts {
  AccountSettings settings;
  std::mutex mutex;
  std::map<std::string, Pairing> pairings;  // by code
  std::vector<IssuedToken> tokens;
};

struct PairingIssued {
  std::string code;
  std::string secret;
  std::string approval_secret;
  std::uint64_t expires_in = 0;
};

// Nothing when too many codes are live (a runaway client), so memory stays bounded.
std::optional<PairingIssued> start_pairing(Accounts& accounts, ServiceClock::time_point now);

enum class PollOutcome { Pending, Linked, Expired, WrongSecret };
struct PollAnswer {
  PollOutcome outcome = PollOutcome::Pending;
  std::string token;  // with Linked
  bool just_linked = false;
};

// One status poll. An unknown code answers Expired: it can no longer complete
// (for example after this service restarted), and the overlay then asks for a new one.
PollAnswer poll_pairing(Accounts& accounts, const std::string& code, const std::string& secret,
                        ServiceClock::time_point now);

enum class ApprovalOutcome { Approved, WrongSecret, Expired };
ApprovalOutcome approve_pairing(Accounts& accounts, const std::string& code,
                                const std::string& approval_secret, ServiceClock::time_point now);

// The operator's key press: approves every live, not yet approved code; returns their codes.
std::vector<std::string> approve_all_pending(Accounts& accounts, ServiceClock::time_point now);

void add_token(Accounts& accounts, std::string token);

// Whether `token` is valid for one more feed answer (counts it against revoke_after).
bool use_token(Accounts& accounts, const std::string& token);

// Accepts the tokens kept in settings.token_file by an earlier run; returns how many.
std::size_t load_kept_tokens(Accounts& accounts);

// Forgets every token and pairing (and empties the token file); returns how
// many tokens were dropped.
std::size_t revoke_all(Accounts& accounts);
