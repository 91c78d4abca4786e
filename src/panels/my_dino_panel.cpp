#include "panels/my_dino_panel.hpp"

// Placeholder until the panel lands.
void my_dino_panel(const ConnectionState&, bool, const std::optional<Feed>&) {}
