#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "platform_linux/text_rules.hpp"

TEST(PidText, ParsesTrimmedUnsignedDecimal) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"4242", 4242},        {"  4242\n", 4242},       {"+4242", 4242},  {"007", 7},
      {"4294967295", 4294967295u},                      {"4294967296", std::nullopt},
      {"99999999999", std::nullopt},                    {"4242x", std::nullopt},
      {"-1", std::nullopt},  {"", std::nullopt},        {"+", std::nullopt},
      {"  ", std::nullopt},  {"42 42", std::nullopt},   {"++1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_pid_text(c.text), c.pid);
  }
}

TEST(PidText, ExpectedCommIsTheFirst15BytesUnlessThatSplitsACharacter) {
  EXPECT_EQ(expected_comm("the-tarnwick-overlay"), "the-tarnwick-ov");
  EXPECT_EQ(expected_comm("exactly15bytes!"), "exactly15bytes!");
  EXPECT_EQ(expected_comm("short"), "short");
  // 14 ASCII bytes, then "é" (2 bytes): the 16th byte is mid-character.
  const std::string split = "abcdefghijklmn\xC3\xA9x";
  EXPECT_EQ(expected_comm(split), split);
  // 15 ASCII bytes, then "é": the cut falls on a boundary.
  EXPECT_EQ(expected_comm("abcdefghijklmno\xC3\xA9"), "abcdefghijklmno");
}

TEST(Quoting, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_escaped("theisle"), "\"theisle\"");
  EXPECT_EQ(quote_escaped("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(quote_escaped("c:\\games"), "\"c:\\\\games\"");
  EXPECT_EQ(quote_escaped(std::string("a\0b\n\t\r\x1b\x7f", 8)), "\"a\\0b\\n\\t\\r\\u{1b}\\u{7f}\"");
  EXPECT_EQ(quote_escaped("\xC2\x85"), "\"\\u{85}\"");          // a C1 control
  EXPECT_EQ(quote_escaped("Dino \xC3\xA9t\xC3\xA9"), "\"Dino \xC3\xA9t\xC3\xA9\"");  // kept
  EXPECT_EQ(quote_escaped(""), "\"\"");
}

TEST(PropertyText, DecodesLossilyAndLowerCases) {
  EXPECT_EQ(lower_lossy("TheIsle"), "theisle");
  EXPECT_EQ(lower_lossy(std::string("steam\0Steam\0", 12)), std::string("steam\0steam\0", 12));
  EXPECT_EQ(lower_lossy("\xC3\x89LAN \xCE\xA3"), "\xC3\xA9lan \xCF\x83");  // ÉLAN Σ → élan σ
  EXPECT_EQ(lower_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement character.
  EXPECT_EQ(lower_lossy("a\xE2\x82"), "a\xEF\xBF\xBD");
  EXPECT_TRUE(utf8_well_formed("ok \xEF\xBF\xBD \xC3\xA9"));
  EXPECT_FALSE(utf8_well_formed("bad \xC3"));
  EXPECT_FALSE(utf8_well_formed("\xED\xA0\x80"));  // a surrogate
}

// The in-place match agrees with searching the lower-cased text, whichever
// path it takes (ASCII in place, anything else through lower_lossy).
TEST(PropertyText, LowerCaseContainmentMatchesTheLowerCasedText) {
  struct Case {
    std::string text;
    std::string pattern;  // already lower case
    bool contained;
  };
  const Case cases[] = {
      {"TheIsle", "theisle", true},
      {"THEISLE-Win64-Shipping.exe", "theisle", true},
      {"The Isle", "theisle", false},                      // the space breaks it
      {std::string("steam\0TheIsle\0", 14), "theisle", true},
      {std::string("the\0isle", 8), "theisle", false},      // NUL kept as a character
      {std::string("a\0B", 3), std::string("a\0b", 3), true},
      {"", "", true},                                      // the empty pattern is in every text
      {"anything", "", true},
      {"", "theisle", false},
      {"isl", "isle", false},                              // pattern longer than the text
      {"xxTHEISLx", "theisle", false},
      {"\xC3\x89LAN TheIsle", "\xC3\xA9lan", true},       // ÉLAN: non-ASCII lower-cased
      {"\xC3\x89LAN", "\xC3\x89lan", false},               // É only matches é
      {"\xE2\x84\xAA" "APPA", "kappa", true},              // KELVIN SIGN lower-cases to k
      {"bad \xFF TheIsle", "theisle", true},                // ill-formed bytes elsewhere
      {"bad \xFF", "\xEF\xBF\xBD", true},                   // ... become U+FFFD
      {"plain ascii", "\xC3\xA9", false},                   // no ASCII text holds é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_lossy_contains(c.text, c.pattern), c.contained) << c.text << " / " << c.pattern;
    EXPECT_EQ(lower_lossy(c.text).find(c.pattern) != std::string::npos, c.contained) << c.text;
  }
}
