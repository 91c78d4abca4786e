#pragma once
// What the user interface tells the user about the service.
#include <cstdint>
#include <string>
#include <variant>

struct Connecting {
  bool operator==(const Connecting&) const = default;
};
struct Pairing {
  std::string code;
  std::string approval_url;
  std::uint64_t seconds_left = 0;
  // The browser was opened with this code's page by itself; until then the
  // link screen tells the player how to open it.
  bool page_opened = false;
  bool operator==(const Pairing&) const = default;
};
struct Connected {
  bool operator==(const Connected&) const = default;
};
struct Mock {
  bool operator==(const Mock&) const = default;
};
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

using ConnectionState = std::variant<Connecting, Pairing, Connected, Mock, Error>;

// Connected and Mock both mean "a feed is being shown".
inline bool shows_feed(const ConnectionState& c) {
  return std::holds_alternative<Connected>(c) || std::holds_alternative<Mock>(c);
}
