// Key combinations as players write them, and the keys file: what is read,
// what is refused and said, and what is written.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/key_settings.hpp"
#include "platform_linux/key_combo.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace key_modifier;

}  // namespace

// Three tests cover key handling in widening steps: one combination, the text of a whole keys
// file, and that file on disk. The first two walk tables of inputs and expected results, and
// SCOPED_TRACE names a failing row by its input text. Parsing a combination gives either a
// KeyCombo or an error text, and the file reader passes such texts on in its problems while it
// falls back to default keys. The last test points APPDATA at a temporary folder, so saving and
// loading work on a file of its own.
TEST(KeyCombo, ReadsWhatPlayersWrite) {
  struct Case {
    std::string text;
    std::optional<KeyCombo> combo;  // nothing: refused
    std::string written;            // how it is written back (when read)
  };
  // Modifiers may come in any order and letter case but are written back as Ctrl, Shift, Alt,
  // Super, then the key. A plus sign only separates, so "Ctrl++" is refused and that key is
  // spelled "plus". A hexadecimal keysym number is read too: 0xffbe is XK_F1 and is written back
  // as "F1".
  const Case cases[] = {
      {"F1", KeyCombo{XK_F1, 0}, "F1"},
      {"Shift+F1", KeyCombo{XK_F1, shift}, "Shift+F1"},
      {"f12", KeyCombo{XK_F12, 0}, "F12"},
      {" ctrl + alt + k ", KeyCombo{XK_k, ctrl | alt}, "Ctrl+Alt+K"},
      {"Control+K", KeyCombo{XK_k, ctrl}, "Ctrl+K"},
      {"SUPER+shift+Ctrl+alt+Return", KeyCombo{XK_Return, ctrl | shift | alt | super}, "Ctrl+Shift+Alt+Super+Return"},
      {"Super+grave", KeyCombo{XK_grave, super}, "Super+grave"},
      {"Alt+1", KeyCombo{XK_1, alt}, "Alt+1"},
      {"Ctrl+plus", KeyCombo{XK_plus, ctrl}, "Ctrl+plus"},
      {"KP_Add", KeyCombo{XK_KP_Add, 0}, "KP_Add"},
      {"Pause", KeyCombo{XK_Pause, 0}, "Pause"},
      {"0xffbe", KeyCombo{XK_F1, 0}, "F1"},
      {"", std::nullopt, ""},
      {"Shift+", std::nullopt, ""},
      {"+F1", std::nullopt, ""},
      {"Ctrl++", std::nullopt, ""},
      {"Hyper+F1", std::nullopt, ""},
      {"F99", std::nullopt, ""},
      {"Nope", std::nullopt, ""},
      {"Shift", std::nullopt, ""},        // a modifier alone
      {"Ctrl+Shift_L", std::nullopt, ""},
      {"Caps_Lock", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = parse_key_combo(c.text);
    // A mismatch must end the test here, because the lines below dereference both optionals.
    ASSERT_EQ(read.has_value(), c.combo.has_value()) << (read ? format_key_combo(*read) : read.error());
    if (!read) continue;
    EXPECT_EQ(*read, *c.combo);
    EXPECT_EQ(format_key_combo(*read), c.written);
    EXPECT_EQ(parse_key_combo(c.written), read) << "written back differently";
  }
  EXPECT_EQ(parse_key_combo("Nope").error(), "\"Nope\" is not a key name");
  EXPECT_EQ(parse_key_combo("Hyper+F1").error(), "\"Hyper\" is not Ctrl, Shift, Alt or Super");
  EXPECT_EQ(parse_key_combo("Ctrl+Shift_L").error(), "Shift_L is a modifier; a combination ends with another key");
  // A capital read from a keyboard is the same key as its small letter.
  EXPECT_EQ(format_key_combo({XK_K, ctrl}), "Ctrl+K");
  EXPECT_EQ(normal_keysym(XK_K), static_cast<std::uint32_t>(XK_k));
}

TEST(KeySettings, ReadsEachActionAndKeepsTheDefaultForALineItCannotRead) {
  struct Case {
    std::string text;
    KeyBindings keys;
    std::vector<std::string> problems;
  };
  const KeyCombo ctrl_k{XK_k, ctrl};
  // A line that fails puts its action back to the default even after a good one: "toggle = Ctrl+K"
  // followed by an empty toggle ends at F1. Clashes are judged on the finished pair, not line by
  // line. The swapped row needs this, since after its first line both actions would be Shift+F1.
  const Case cases[] = {
      {"", {}, {}},
      {"toggle = Ctrl+K\n", {.toggle = ctrl_k}, {}},
      {"# mine\n; also a comment\n\ninteract=Alt+F2\r\ntoggle = F3\n",
       {.toggle = {XK_F3, 0}, .interact = {XK_F2, alt}},
       {}},
      {"toggle = Ctrl+Nope\ninteract = F2\n",
       {.interact = {XK_F2, 0}},
       {"cannot read \"Ctrl+Nope\" for toggle: \"Nope\" is not a key name; F1 is kept"}},
      {"toggle = Ctrl+K\ntoggle = \n", {}, {"cannot read \"\" for toggle: no key given; F1 is kept"}},
      {"volume = 3\nF5\n",
       {},
       {"unknown setting \"volume\" (toggle or interact)",
        "cannot read the line \"F5\" (expected toggle = KEYS or interact = KEYS)"}},
      {"toggle = Shift+F1\n", {}, {"toggle and interact are both Shift+F1; the defaults F1 and Shift+F1 are kept"}},
      {"toggle = Shift+F1\ninteract = F1\n", {.toggle = {XK_F1, shift}, .interact = {XK_F1, 0}}, {}},  // swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeySettingsRead read = read_key_settings(c.text);
    EXPECT_EQ(read.keys, c.keys);
    EXPECT_EQ(read.problems, c.problems);
  }
}

// The file the overlay writes reads back as the keys it was written from.
TEST(KeySettings, WrittenFileReadsBackAndIsReplacedWhole) {
  TempDir dir;
  ::setenv("APPDATA", dir.path.c_str(), 1);
  const KeyBindings keys{.toggle = {XK_grave, super}, .interact = {XK_F2, ctrl | shift}};
  ASSERT_TRUE(save_key_settings(keys));
  const std::string text = file_text(dir.path / "The Tarnwick" / "Overlay" / "overlay-keys.ini");
  // The leading newline requires each setting to start its own line, with toggle directly before
  // interact.
  EXPECT_NE(text.find("\ntoggle = Super+grave\ninteract = Ctrl+Shift+F2\n"), std::string::npos) << text;
  const KeySettingsRead read = read_key_settings(text);
  EXPECT_EQ(read.keys, keys);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(load_key_settings(), keys);
  // Saving the defaults over the custom keys shows that nothing of the earlier choice survives in
  // the file.
  ASSERT_TRUE(save_key_settings({}));
  EXPECT_EQ(load_key_settings(), KeyBindings{});
  ::unsetenv("APPDATA");
}
