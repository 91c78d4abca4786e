#pragma once
// Reading a feed document into the feed records, with the strict JSON rules.
#include <expected>
#include <string>
#include <string_view>

#include "service/feed.hpp"

// The feed, or the reader's one-line description of the fault (with its line
// and column).
std::expected<Feed, std::string> read_feed(std::string_view text);
