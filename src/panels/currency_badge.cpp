#include "panels/currency_badge.hpp"

// Placeholder until the badge lands.
void currency_badge(const Currency&) {}
