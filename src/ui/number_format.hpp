#pragma once
// Number texts of the panels: grouped whole numbers, the pairing countdown,
// percentages and whole coordinates. Independent of the system's locale.
#include <cstdint>
#include <string>

// The value rounded to a whole number (halves away from zero), saturated to
// 64-bit, with a comma between groups of three digits: 1234567 -> "1,234,567".
std::string commas(double value);

// Whole minutes and two-digit seconds: 299 -> "4:59".
std::string countdown(std::uint64_t seconds_left);

// A fraction as a whole percentage, computed in 32-bit float: 0.82 -> "82%".
std::string percent(float fraction);

// A coordinate rounded to a whole number, no grouping: -259410.4 -> "-259410".
std::string whole(float value);
