/*
 * Carries a pairing from issued code to access token: start_pairing stores the code, an approval
 * or enough polls mark it approved, and the next poll_pairing creates the token that use_token
 * later accepts. The functions outside the anonymous namespace hold accounts.mutex for their whole
 * run, while keep_token and drop_expired expect it to be held already; the mutex is not recursive,
 * so one locking function must not call another. Pairings live in memory only, whereas tokens can
 * also be appended to a file.
 */
#include "accounts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "random_text.hpp"

namespace {

constexpr std::size_t max_live_pairings = 1000;
constexpr std::size_t max_tokens = 1000;

// Opens the token file for writing, private to this user; closes it when done.
struct TokenFile {
  int fd = -1;
  TokenFile(const std::string& path, int extra_flags)
      : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags, 0600)) {}
  ~TokenFile() {
    // A failed open leaves fd at -1. Copying is deleted because two owners would close the same
    // descriptor twice.
    if (fd >= 0) ::close(fd);
  }
  TokenFile(const TokenFile&) = delete;
  TokenFile& operator=(const TokenFile&) = delete;
};

void keep_token(Accounts& accounts, std::string token, bool write) {
  // The oldest token goes first when a client links over and over.
  if (accounts.tokens.size() >= max_tokens) accounts.tokens.erase(accounts.tokens.begin());
  if (write && !accounts.settings.token_file.empty()) {
    // A lost line only costs a link after the next restart.
    const TokenFile file(accounts.settings.token_file, O_APPEND);
    // Token and newline go out in one write. The "!" is there because GCC warns about an ignored
    // result even behind a plain cast to void.
    const std::string line = token + "\n";
    if (file.fd >= 0) (void)!::write(file.fd, line.data(), line.size());
  }
  accounts.tokens.push_back({std::move(token)});
}

void drop_expired(Accounts& accounts, ServiceClock::time_point now) {
  // A code is dead at the expiry instant itself; poll_pairing and approve_pairing use the same
  // boundary.
  std::erase_if(accounts.pairings, [now](const auto& entry) { return now >= entry.second.expires_at; });
}

}  // namespace

std::optional<PairingIssued> start_pairing(Accounts& accounts, ServiceClock::time_point now) {
  const std::lock_guard lock(accounts.mutex);
  // Expired codes go first, so they neither count towards the limit nor block the new random code.
  drop_expired(accounts, now);
  if (accounts.pairings.size() >= max_live_pairings) return std::nullopt;
  std::string code = random_pairing_code();
  while (accounts.pairings.contains(code)) code = random_pairing_code();
  Pairing pairing{
      .secret = random_hex(32),
      .approval_secret = random_hex(32),
      .expires_at = now + accounts.settings.expires_in,
      .approved = accounts.settings.approve_now,
  };
  // Copied out before the moves below empty code and pairing.
  PairingIssued issued{code, pairing.secret, pairing.approval_secret,
                       static_cast<std::uint64_t>(accounts.settings.expires_in.count())};
  accounts.pairings.emplace(std::move(code), std::move(pairing));
  return issued;
}

PollAnswer poll_pairing(Accounts& accounts, const std::string& code, const std::string& secret,
                        ServiceClock::time_point now) {
  const std::lock_guard lock(accounts.mutex);
  const auto found = accounts.pairings.find(code);
  if (found == accounts.pairings.end()) return {PollOutcome::Expired};
  Pairing& pairing = found->second;
  // Checked before the expiry, so a caller with the wrong secret cannot remove the pairing.
  if (!same_secret(secret, pairing.secret)) return {PollOutcome::WrongSecret};
  if (now >= pairing.expires_at) {
    accounts.pairings.erase(found);
    return {PollOutcome::Expired};
  }
  if (!pairing.approved) {
    // With approve_after 3, the first three polls raise the count from 0 to 3 and answer Pending;
    // the fourth approves and links in the same call. With 0 the first poll links.
    if (pairing.pending_polls < accounts.settings.approve_after) {
      ++pairing.pending_polls;
      return {PollOutcome::Pending};
    }
    pairing.approved = true;
  }
  bool just_linked = false;
  // An empty token means none was issued yet, so just_linked is true for one poll per pairing.
  if (pairing.token.empty()) {
    pairing.token = random_hex(32);
    keep_token(accounts, pairing.token, true);
    just_linked = true;
  }
  // A repeated poll (the answer was lost) gets the same token again.
  return {PollOutcome::Linked, pairing.token, just_linked};
}

ApprovalOutcome approve_pairing(Accounts& accounts, const std::string& code,
                                const std::string& approval_secret, ServiceClock::time_point now) {
  const std::lock_guard lock(accounts.mutex);
  const auto found = accounts.pairings.find(code);
  if (found == accounts.pairings.end() || now >= found->second.expires_at) {
    return ApprovalOutcome::Expired;
  }
  if (!same_secret(approval_secret, found->second.approval_secret)) {
    return ApprovalOutcome::WrongSecret;
  }
  // Only the flag changes here; the token is created by the next poll.
  found->second.approved = true;
  return ApprovalOutcome::Approved;
}

std::vector<std::string> approve_all_pending(Accounts& accounts, ServiceClock::time_point now) {
  const std::lock_guard lock(accounts.mutex);
  drop_expired(accounts, now);
  std::vector<std::string> codes;
  for (auto& [code, pairing] : accounts.pairings) {
    if (pairing.approved) continue;
    pairing.approved = true;
    codes.push_back(code);
  }
  return codes;
}

void add_token(Accounts& accounts, std::string token) {
  const std::lock_guard lock(accounts.mutex);
  keep_token(accounts, std::move(token), false);
}

std::size_t load_kept_tokens(Accounts& accounts) {
  const std::lock_guard lock(accounts.mutex);
  if (accounts.settings.token_file.empty()) return 0;
  std::ifstream in(accounts.settings.token_file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // Passes false for write, or every restart would append the file's lines to it again.
    keep_token(accounts, std::move(line), false);
    ++count;
  }
  return count;
}

bool use_token(Accounts& accounts, const std::string& token) {
  const std::lock_guard lock(accounts.mutex);
  // Every stored token is compared in full, so the answer's timing tells nothing.
  auto match = accounts.tokens.end();
  for (auto it = accounts.tokens.begin(); it != accounts.tokens.end(); ++it) {
    if (same_secret(token, it->value)) match = it;
  }
  if (match == accounts.tokens.end()) return false;
  const unsigned limit = accounts.settings.revoke_after;
  // With revoke_after 2, two calls succeed and raise the count to 2; the third erases the token
  // and fails.
  if (limit > 0 && match->feeds_served >= limit) {
    accounts.tokens.erase(match);
    return false;
  }
  ++match->feeds_served;
  return true;
}

std::size_t revoke_all(Accounts& accounts) {
  const std::lock_guard lock(accounts.mutex);
  const std::size_t count = accounts.tokens.size();
  accounts.tokens.clear();
  if (!accounts.settings.token_file.empty()) {
    // Opening with O_TRUNC is what empties the file; nothing is written.
    const TokenFile emptied(accounts.settings.token_file, O_TRUNC);
  }
  // A linked code would otherwise hand its dead token out again.
  accounts.pairings.clear();
  return count;
}
