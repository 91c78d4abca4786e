#include "random_text.hpp"

#include <mutex>
#include <random>

namespace {

// std::random_device reads the kernel's random source on Linux; one instance
// shared by the server's worker threads, behind a lock.
unsigned random_word() {
  static std::mutex mutex;
  static std::random_device device;
  const std::lock_guard lock(mutex);
  return device();
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  while (out.size() < bytes * 2) {
    unsigned word = random_word();
    for (int i = 0; i < 8 && out.size() < bytes * 2; ++i, word >>= 4) out += digits[word & 0xF];
  }
  return out;
}

std::string random_pairing_code() {
  static constexpr std::string_view alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) out += '-';
    // Rejection sampling keeps every character equally likely.
    unsigned word = 0;
    const unsigned limit = 0xFFFFFFFFu - 0xFFFFFFFFu % alphabet.size();
    do word = random_word();
    while (word >= limit);
    out += alphabet[word % alphabet.size()];
  }
  return out;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}
