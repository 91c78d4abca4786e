#pragma once
// Content of the "Storage" window: the vault.
#include <optional>

#include "service/feed.hpp"

void storage_panel(bool interactive, const std::optional<Feed>& feed);
