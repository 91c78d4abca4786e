#pragma once
// Content of the "Storage" window: the vault.
#include <optional>

#include "service/feed.hpp"

void storage_panel(bool interactive, const Feed* feed);

// One vault entry as one row: slot, species (or "empty"), growth, mutations.
void vault_row(const VaultDino& entry);
