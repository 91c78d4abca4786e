// Version parsing and precedence. The input's lines are up to three version
// texts. A parsed version prints back to its exact text; precedence is a
// strong order: reflexive, antisymmetric, transitive, and equal only for the
// same text.
#include <compare>
#include <vector>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "service/semver.hpp"

namespace {

std::string text_of(const SemVer& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + fmt::format("{}", fmt::join(v.pre, "."));
  if (!v.build.empty()) out += "+" + fmt::format("{}", fmt::join(v.build, "."));
  return out;
}

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = as_text(data, size);
  std::vector<std::string_view> lines;
  while (lines.size() < 3) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::vector<std::pair<std::string_view, SemVer>> versions;
  for (const std::string_view line : lines) {
    const auto v = parse_semver(line);
    if (!v) continue;
    FUZZ_CHECK(text_of(*v) == line);
    FUZZ_CHECK(compare_versions(*v, *v) == 0);
    versions.emplace_back(line, *v);
  }
  for (const auto& [ta, a] : versions) {
    for (const auto& [tb, b] : versions) {
      const auto ab = compare_versions(a, b);
      FUZZ_CHECK(ab == reversed(compare_versions(b, a)));
      FUZZ_CHECK((ab == 0) == (ta == tb));
      for (const auto& [tc, c] : versions) {
        if (ab <= 0 && compare_versions(b, c) <= 0) FUZZ_CHECK(compare_versions(a, c) <= 0);
      }
    }
  }
  return 0;
}
