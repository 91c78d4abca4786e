#pragma once
// Whole decimal numbers in outside text: command-line values, pid files,
// version numbers, temporary file names.
#include <cstdint>
#include <optional>
#include <string_view>

// One or more ASCII digits and nothing else (no sign, no spaces); nothing
// when the value does not fit in 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view digits);
