#include "accounts.hpp"

#include <algorithm>

#include "random_text.hpp"

namespace {

constexpr std::size_t max_live_pairings = 1000;
constexpr std::size_t max_tokens = 1000;

void keep_token(Accounts& accounts, std::string token) {
  // The oldest token goes first when a client links over and over.
  if (accounts.tokens.size() >= max_tokens) accounts.tokens.erase(accounts.tokens.begin());
  accounts.tokens.push_back({std::move(token)});
}

void drop_expired(Accounts& accounts, ServiceClock::time_point now) {
  std::erase_if(accounts.pairings, [now](const auto& entry) { return now >= entry.second.expires_at; });
}

}  // namespace

std::optional<PairingIssued> start_pairing(Accounts& accounts, ServiceClock::time_point now) {
  const std::lock_guard lock(accounts.mutex);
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
  if (!same_secret(secret, pairing.secret)) return {PollOutcome::WrongSecret};
  if (now >= pairing.expires_at) {
    accounts.pairings.erase(found);
    return {PollOutcome::Expired};
  }
  if (!pairing.approved) {
    if (pairing.pending_polls < accounts.settings.approve_after) {
      ++pairing.pending_polls;
      return {PollOutcome::Pending};
    }
    pairing.approved = true;
  }
  bool just_linked = false;
  if (pairing.token.empty()) {
    pairing.token = random_hex(32);
    keep_token(accounts, pairing.token);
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
  keep_token(accounts, std::move(token));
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
  // A linked code would otherwise hand its dead token out again.
  accounts.pairings.clear();
  return count;
}
