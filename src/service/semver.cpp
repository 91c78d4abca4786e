/*
 * Parses version strings into SemVer values and ranks them. The parser cuts the text from its end,
 * first the build part and then the pre-release, so that three plain numbers must remain. It
 * refuses empty identifiers, so in a parsed version an empty list means the part was absent, which
 * compare_versions relies on.
 */
#include "service/semver.hpp"

#include <algorithm>

#include "base/decimal.hpp"

namespace {

// The empty check is needed because all_of is true for an empty range.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// No leading zeros.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // A lone "0" passes; "01" does not.
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  return parse_decimal(s);
}

// Refuses empty identifiers, so "", "a." and "a..b" fail and a returned list has at least one
// entry. `pre` adds the leading-zero rule: "01" fails in a pre-release but is kept in a build
// part.
std::optional<std::vector<std::string>> split_identifiers(std::string_view s, bool pre) {
  std::vector<std::string> parts;
  while (true) {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (!is_identifier(part)) return std::nullopt;
    if (pre && is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

// Numeric identifiers numerically (by length, then digits, so any length
// works) and below alphanumeric ones; alphanumeric ones by their bytes.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = is_digits(a);
  const bool b_num = is_digits(b);
  if (a_num && b_num) {
    const auto trim = [](std::string_view s) {
      while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);  // build parts may pad
      return s;
    };
    const std::string_view ta = trim(a);
    const std::string_view tb = trim(b);
    // Without padding the longer number is the larger: "10" ranks above "9" with no conversion
    // that could overflow.
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (const auto c = ta.compare(tb); c != 0) return c <=> 0;
    // Equal values still get an order, by padding: "007" ranks above "7", so only identical
    // identifiers compare equal.
    return a.size() <=> b.size();
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list begins with the whole of the other, the longer ranks higher: alpha.1 above
  // alpha.
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  bool has_build = false;
  bool has_pre = false;
  // The build part goes first because it may contain '-': 1.0.0+a-b has no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  std::uint64_t* numbers[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(core.substr(0, dot));
    if (!number) return std::nullopt;
    *numbers[i] = *number;
    if (i < 2) core.remove_prefix(dot + 1);
  }
  // Tests the flag, not the text, so that "1.0.0-" reaches split_identifiers and is refused there.
  if (has_pre) {
    auto parts = split_identifiers(pre, true);
    if (!parts) return std::nullopt;
    v.pre = std::move(*parts);
  }
  if (has_build) {
    auto parts = split_identifiers(build, false);
    if (!parts) return std::nullopt;
    v.build = std::move(*parts);
  }
  return v;
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Any build part ranks above none.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_lists(a.build, b.build);
}
