/*
 * Polls a condition against a steady clock, and swaps an environment variable for one scope.
 */
#include "support/waiting.hpp"

#include <cstdlib>
#include <thread>

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

ScopedEnv::ScopedEnv(std::string name_, const std::optional<std::string>& value)
    : name(std::move(name_)) {
  // Copied, since setenv may invalidate what getenv returned. old stays empty for an unset
  // variable, which the destructor then unsets again.
  if (const char* current = std::getenv(name.c_str())) old = current;
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old) setenv(name.c_str(), old->c_str(), 1);
  else unsetenv(name.c_str());
}
