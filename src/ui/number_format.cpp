/*
 * Renders numbers as panel text. Fractional input is rounded before fmt sees it, because "{:.0f}"
 * alone would take an exact half to the even neighbour.
 */
#include "ui/number_format.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

std::string commas(double value) {
  const double r = std::round(value);  // halves away from zero
  std::int64_t n = 0;
  // NaN shows as 0. The bounds are tested before the cast, which is undefined for values outside
  // the 64-bit range.
  if (std::isnan(r)) {
    n = 0;
  } else if (r >= 9223372036854775808.0) {
    n = std::numeric_limits<std::int64_t>::max();
  } else if (r < -9223372036854775808.0) {
    n = std::numeric_limits<std::int64_t>::min();
  } else {
    n = static_cast<std::int64_t>(r);
  }
  // Unsigned subtraction yields the magnitude of even the lowest value, where -n would overflow.
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = fmt::format("{}", magnitude);
  std::string out;
  if (n < 0) out.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one at i = 1 and i = 4.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Minutes do not roll over into hours: 3600 gives "60:00".
std::string countdown(std::uint64_t seconds_left) {
  return fmt::format("{}:{:02}", seconds_left / 60, seconds_left % 60);
}

namespace {
// "{:.0f}" writes -0.3 as "-0"; a value that rounds to zero shows as 0.
float no_negative_zero(float rounded) { return rounded == 0.0f ? 0.0f : rounded; }
}  // namespace

std::string percent(float fraction) {
  const float value = fraction * 100.0f;
  return fmt::format("{:.0f}%", no_negative_zero(std::round(value)));
}

std::string whole(float value) {
  return fmt::format("{:.0f}", no_negative_zero(std::round(value)));
}
