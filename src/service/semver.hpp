#pragma once
// Semantic versions: strict parsing and precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build identifiers
};

// MAJOR.MINOR.PATCH[-pre][+build]: numbers without leading zeros, identifiers
// of [0-9A-Za-z-], numeric pre-release identifiers without leading zeros; no
// "v", no spaces.
std::optional<SemVer> parse_semver(std::string_view text);

// Semantic-versioning precedence, then the build part: any build ranks above
// none, two builds compare like pre-release identifiers.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);
