#pragma once
// The balance badge in the bottom-left corner.
#include "service/feed.hpp"

// Draws the badge's content into the current floating area.
void currency_badge(const Currency& currency);
