#pragma once
// Reading a feed document into the feed records, with the strict JSON rules.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "service/feed.hpp"

// A real feed is a few kilobytes: a handful of party members with names of a
// few dozen characters. Lists and texts beyond these are cut at reading (a
// text on a character boundary), so a feed of any size makes records of a
// bounded size.
namespace feed_limits {
inline constexpr std::size_t party_members = 100;
inline constexpr std::size_t vault_slots = 100;
inline constexpr std::size_t name_bytes = 128;  // 32 characters of any script, and more
inline constexpr std::size_t word_bytes = 64;   // species, gender, state, currency texts
inline constexpr std::size_t error_bytes = 1024;
}  // namespace feed_limits

// The largest feed body the poller takes; other service bodies are smaller.
inline constexpr std::size_t max_feed_body_bytes = 1024 * 1024;

// The feed, or the reader's one-line description of the fault (with its line
// and column).
std::expected<Feed, std::string> read_feed(std::string_view text);
