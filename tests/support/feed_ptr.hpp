#pragma once
// Panels take the frame's feed as a pointer (nullptr: no feed yet); tests
// keep theirs as values. The pointer lives as long as the argument, so a
// temporary serves for the call it is written in.
#include <optional>

#include "service/feed.hpp"

inline const Feed* feed_ptr(const Feed& feed) { return &feed; }
inline const Feed* feed_ptr(const std::optional<Feed>& feed) { return feed ? &*feed : nullptr; }
inline const Feed* feed_ptr(std::nullopt_t) { return nullptr; }
