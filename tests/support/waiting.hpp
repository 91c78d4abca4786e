#pragma once
// Waiting for a condition, and environment variables set for one scope.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Polls condition every 5 ms until it holds or timeout passes (generous, for
// the sanitizer builds); false when it timed out.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Sets (value) or unsets (nullopt) an environment variable for a scope.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};
