// The rule that tells the game's window from the others, over what the
// lookup reads of a window; the lookup itself runs on a real display in
// tests/x11/game_lookup_test.cpp.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform_linux/game_match.hpp"

namespace {

using namespace std::string_view_literals;
using Owner = WindowFacts::Owner;

const char* shown(GameMatch match) {
  switch (match) {
    case GameMatch::no: return "no";
    case GameMatch::yes: return "yes";
    case GameMatch::needs_command_line: return "needs the command line";
  }
  return "?";
}

}  // namespace

TEST(GameMatch, ClassNamesAndTheOwnersCommandLineAgainstThePattern) {
  struct Case {
    const char* name;
    WindowFacts window;
    std::string_view pattern;  // as the lookup passes it: lower-cased
    GameMatch expected;
  };
  const std::string_view shipping = "Z:/Games/TheIsle-Shipping.exe\0-log\0"sv;
  const Case cases[] = {
      {"class, mixed case", {.wm_class = "TheIsleClient\0TheIsle\0"sv}, "theisle", GameMatch::yes},
      {"the class's second string", {.wm_class = "client\0TheIsle\0"sv}, "theisle", GameMatch::yes},
      {"_NET_WM_NAME", {.net_wm_name = "window of theisle"}, "theisle", GameMatch::yes},
      {"WM_NAME", {.wm_name = "THEISLE launcher"}, "theisle", GameMatch::yes},
      {"a name with a space is another name", {.net_wm_name = "The Isle", .wm_name = "The Isle"},
       "theisle", GameMatch::no},
      {"across the class's two strings", {.wm_class = "the\0isle\0"sv}, "theisle", GameMatch::no},
      {"another pattern", {.wm_class = "theisle\0Game\0"sv}, "isle", GameMatch::yes},
      {"another pattern misses", {.wm_class = "steam\0Steam\0"sv}, "isle", GameMatch::no},
      // Lower-cased beyond ASCII, with ill-formed bytes replaced, not skipped.
      {"a name in another script", {.net_wm_name = "\xC3\x89LAN"}, "\xC3\xA9lan", GameMatch::yes},
      {"an ill-formed byte inside", {.wm_name = "the\xFFisle"}, "theisle", GameMatch::no},
      {"an ill-formed byte after", {.wm_name = "theisle\xFF"}, "theisle", GameMatch::yes},
      // No process: the names decide alone.
      {"no process, names miss", {.wm_class = "xterm\0XTerm\0"sv}, "theisle", GameMatch::no},
      // Another process: its command line is asked for only when the names miss.
      {"names miss, command line not read", {.wm_class = "wine\0Wine\0"sv, .owner = Owner::other},
       "theisle", GameMatch::needs_command_line},
      {"names match, command line not needed", {.wm_class = "theisle\0TheIsle\0"sv, .owner = Owner::other},
       "theisle", GameMatch::yes},
      {"the command line holds it", {.wm_class = "wine\0Wine\0"sv, .owner = Owner::other, .command_line = shipping},
       "theisle", GameMatch::yes},
      {"another program's command line", {.owner = Owner::other, .command_line = "other-game.exe\0"sv},
       "theisle", GameMatch::no},
      {"an unreadable command line", {.owner = Owner::other, .command_line = ""}, "theisle", GameMatch::no},
      // This program's windows never, whatever they are called or were started with.
      {"this program's window",
       {.wm_class = "theisle\0TheIsle\0"sv, .owner = Owner::this_program, .command_line = shipping},
       "theisle", GameMatch::no},
      {"this program's window, command line unread", {.wm_name = "theisle", .owner = Owner::this_program},
       "theisle", GameMatch::no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(shown(match_game(c.window, c.pattern)), shown(c.expected));
  }
}
