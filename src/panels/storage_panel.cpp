#include "panels/storage_panel.hpp"

// Placeholder until the panel lands.
void storage_panel(bool, const std::optional<Feed>&) {}
