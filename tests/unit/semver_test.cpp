/*
 * Checks version strings from parsing to ordering, then the text that announces a newer release.
 * Parsed versions feed the comparison tests, where a string that fails to parse throws from
 * value() and fails the test. The announcement is compared whole, line breaks included.
 */
#include <compare>
#include <string>

#include <gtest/gtest.h>

#include "service/release_manifest.hpp"
#include "service/semver.hpp"
#include "service/update_check.hpp"

namespace {

TEST(SemVer, ParsesOnlyStrictSyntax) {
  // 18446744073709551615 is the largest 64-bit number; one more is rejected below. Leading zeros
  // pass in build parts (007) and in identifiers with a letter (0A), but not in numeric
  // pre-release ones (01).
  const char* valid[] = {"0.3.0", "1.2.3-alpha.1", "1.2.3+build.007", "1.2.3-rc-1+x-y",
                         "10.20.30", "18446744073709551615.0.0", "1.0.0-0A.is.legal"};
  for (const char* text : valid) EXPECT_TRUE(parse_semver(text).has_value()) << text;
  const char* invalid[] = {"0.4", "v0.3.1", " 0.3.1", "0.3.1 ", "01.2.3", "1.02.3", "1.2.03",
                           "1.2.3.4", "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3-01", "1.2.3-a_b",
                           "18446744073709551616.0.0", "", "1..3", "a.b.c", "1.2.3-+b"};
  for (const char* text : invalid) EXPECT_FALSE(parse_semver(text).has_value()) << text;
  const auto v = parse_semver("1.2.3-rc.1+b.5").value();
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"b", "5"}));
}

// Each row ranks strictly below the next.
TEST(SemVer, PrecedenceFollowsTheOrder) {
  // Numeric identifiers compare as numbers (2 before 10) and rank below words. Build metadata
  // counts here too, though SemVer precedence ignores it: 0.3.0, then +build.1, then +build.2.
  const char* ascending[] = {
      "0.2.9",         "0.3.0-0",       "0.3.0-2",        "0.3.0-10",      "0.3.0-alpha",
      "0.3.0-alpha.1", "0.3.0-alpha.beta", "0.3.0-beta",  "0.3.0-beta.2",  "0.3.0-beta.11",
      "0.3.0-rc.1",    "0.3.0",         "0.3.0+build.1",  "0.3.0+build.2", "0.3.1-alpha",
      "0.3.1",         "0.10.0",        "1.0.0",          "2.0.0",         "11.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto lower = parse_semver(ascending[i]).value();
    const auto upper = parse_semver(ascending[i + 1]).value();
    EXPECT_EQ(compare_versions(lower, upper), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
    // The swapped call catches a comparison that answers "less" whichever way round it is asked.
    EXPECT_EQ(compare_versions(upper, lower), std::strong_ordering::greater) << ascending[i + 1];
  }
  EXPECT_EQ(compare_versions(parse_semver("1.2.3-a.1+x").value(), parse_semver("1.2.3-a.1+x").value()),
            std::strong_ordering::equal);
}

TEST(UpdateLines, NewerReleaseWithAndWithoutLinuxBuild) {
  EXPECT_EQ(update_lines("0.4.0-rc.1", "0.3.0", true),
            "[update] The Tarnwick Overlay 0.4.0-rc.1 is available (you have 0.3.0).\n"
            "[update] Update with:\n"
            "[update]   curl -L -o the-tarnwick-overlay.sh " OVERLAY_WEB_ORIGIN "/downloads/overlay/installer/linux\n"
            "[update]   sh the-tarnwick-overlay.sh\n");
  // Without a Linux build the text is one line, with neither the installed version nor a download
  // command.
  EXPECT_EQ(update_lines("0.4.0", "0.3.0", false),
            "[update] 0.4.0 is out, but this release has no Linux build yet.\n");
}

}  // namespace
