// The panels in a headless ImGui context with the program's theme and fonts;
// what they draw is checked through the text recorder.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "panels/chrome.hpp"
#include "panels/currency_badge.hpp"
#include "panels/my_dino_panel.hpp"
#include "panels/storage_panel.hpp"
#include "support/feed_ptr.hpp"
#include "support/headless_imgui.hpp"
#include "ui/dino_color.hpp"
#include "ui/display_text.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace {

using Strings = std::vector<std::string>;

// The records the mock feed holds.
Feed mock_like_feed() {
  // A filled feed that tests take by value, then reset or replace the one part they are about. A
  // change made in one test does not reach another.
  Feed feed;
  feed.ok = true;
  feed.is_admin = true;
  feed.me = Dino{.name = "Quorvel", .cls = "Tyrannosaurus", .gender = "Male",
                 .growth = 0.98f, .health = 1.0f, .stamina = 0.82f, .hunger = 0.71f,
                 .thirst = 0.64f, .x = -259410.0f, .y = 25563.0f, .z = 29595.0f};
  feed.currency = Currency{.symbol = "\u00a4", .name = "Ash", .code = "ASH", .balance = 4820.0};
  Vault vault;
  vault.active = VaultDino{.state = "active", .species = "Herrerasaurus", .growth = 1.0f,
                           .sex = "female", .mutation_count = 8};
  // The slots mix a stored dinosaur with a mutation, one with zero mutations and empty places, so
  // that one drawing of the vault covers these kinds of row.
  vault.slots = {
      {.slot = 1, .state = "stored", .species = "Dilophosaurus", .growth = 0.34f, .mutation_count = 1},
      {.slot = 2, .state = "empty"},
      {.slot = 3, .state = "stored", .species = "Omniraptor", .growth = 0.25f, .mutation_count = 0},
      {.slot = 4, .state = "empty"},
      {.slot = 5, .state = "empty"},
  };
  feed.dinosaurs = vault;
  return feed;
}

// GoogleTest builds a new fixture for each test, so the ImGui context and the recorder start
// afresh. Within one test the context lives on from frame to frame, and with it window positions,
// sizes and the open or folded state of headers. Several tests depend on that.
class Panels : public ::testing::Test {
 protected:
  HeadlessImGui gui{ImVec2(1280, 720), true, true};
  DrawRecorder drawn;

  // One frame with body inside a window like the frame loop's; the recorder
  // holds only this frame's drawing.
  void window_frame(const std::function<void()>& body, ImVec2 size = ImVec2(300, 250)) {
    // The recorder is emptied before the guard starts recording into it, and the guard lives until
    // the function returns, so it covers the whole of gui.frame. Emptying it also discards the
    // earlier texts: a reference got from text() must not be used after the next frame, which is
    // why tests that draw again keep copies.
    drawn = {};
    RecordDrawing guard(drawn);
    gui.frame([&] {
      // FirstUseEver applies the place and size when the window first appears. Later calls in the
      // same test reuse the window "Panel" and keep its first size, so a different size passed
      // then has no effect.
      ImGui::SetNextWindowPos(ImVec2(12, 12), ImGuiCond_FirstUseEver);
      ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
      ImGui::Begin("Panel");
      body();
      ImGui::End();
    });
  }
  void frame(const std::function<void()>& body) {
    drawn = {};
    RecordDrawing guard(drawn);
    gui.frame(body);
  }
  // Finds a drawn text by its exact string. A missing one is reported with ADD_FAILURE, since the
  // ASSERT macros need a function that returns void, and the caller gets an empty record so that
  // the test can go on.
  const DrawnText& text(std::string_view t) {
    const DrawnText* found = drawn.find(t);
    if (!found) {
      ADD_FAILURE() << "not drawn: " << t;
      // Static, so that the returned reference stays valid after the call.
      static const DrawnText none;
      return none;
    }
    return *found;
  }
  // Tells the parts of a panel apart by their exact fill colour, in drawing order. It can single
  // out one bar's fill because the bars use different palette colours.
  std::vector<DrawnRect> rects_of(Rgba colour) const {
    std::vector<DrawnRect> out;
    for (const DrawnRect& r : drawn.rects)
      if (r.colour == colour) out.push_back(r);
    return out;
  }
  // Runs a few frames so auto-sized areas have their size, then clicks the
  // centre of the recorded item.
  void click_text(std::string_view t, const std::function<void()>& body) {
    for (int i = 0; i < 3; ++i) frame(body);
    const DrawnText& item = text(t);
    // The centre is worked out before the click runs further frames, while item still refers to
    // the frame just recorded.
    const ImVec2 centre((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
    gui.click(centre, body);
  }
};

// Items on one row can differ in height, such as 16-point and 9-point text, so rows are checked by
// their centres and not by their tops.
float centre_y(const DrawnText& t) { return (t.min.y + t.max.y) / 2; }

// --- My Dino ---------------------------------------------------------------

TEST_F(Panels, MockFeedShowsTheDinosaurBarsAndPosition) {
  const std::optional<Feed> feed = mock_like_feed();
  // The Mock state puts the line "Mock data" above the panel; with Connected the same feed is
  // drawn without it. The labels are padded with spaces to eight characters, which in a monospace
  // font gives them equal width and lets the bars start at the same x.
  window_frame([&] { my_dino_panel(Mock{}, false, feed_ptr(feed)); });
  EXPECT_EQ(drawn.strings(),
            (Strings{"Mock data", "Quorvel", "Tyrannosaurus  \u00b7  Male", "Growth  ", "98%",
                     "Health  ", "100%", "Stamina ", "82%", "Hunger  ", "71%", "Thirst  ", "64%",
                     "X -259410   Y 25563   Z 29595"}));
  EXPECT_EQ(text("Mock data").style, (TextStyle{.weak = true, .italics = true}));
  EXPECT_EQ(text("Mock data").colour, (Rgba{123, 119, 108}));
  EXPECT_EQ(text("Quorvel").style, (TextStyle{.heading = true, .colour = palette::white}));
  // The line with species and gender takes the species colour, here the one that species_color
  // gives for Tyrannosaurus.
  EXPECT_EQ(text("Tyrannosaurus  \u00b7  Male").colour, (Rgba{231, 247, 211}));
  EXPECT_EQ(text("Growth  ").style, (TextStyle{.monospace = true}));
  EXPECT_EQ(text("X -259410   Y 25563   Z 29595").style, (TextStyle{.monospace = true}));
  EXPECT_EQ(text("98%").style, TextStyle{});

  // Five 120 x 12 tracks, lined up, each with its stat colour filled to the value.
  const std::vector<DrawnRect> tracks = rects_of(palette::bar_track);
  // This has to stop the test on a mismatch: the loop below uses the track's index for fills as
  // well, and a sixth track would read past its end.
  ASSERT_EQ(tracks.size(), 5u);
  const struct {
    Rgba colour;
    float fraction;
  } fills[] = {{palette::accent, 0.98f}, {palette::health, 1.0f}, {palette::stamina, 0.82f},
               {palette::hunger, 0.71f}, {palette::thirst, 0.64f}};
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_FLOAT_EQ(tracks[i].max.x - tracks[i].min.x, 120.0f);
    EXPECT_FLOAT_EQ(tracks[i].max.y - tracks[i].min.y, 12.0f);
    EXPECT_FLOAT_EQ(tracks[i].min.x, tracks[0].min.x);
    EXPECT_EQ(tracks[i].rounding, 3.0f);
    if (i > 0) {
      EXPECT_GT(tracks[i].min.y, tracks[i - 1].max.y);
    }
    const std::vector<DrawnRect> fill = rects_of(fills[i].colour);
    ASSERT_EQ(fill.size(), 1u) << i;
    EXPECT_FLOAT_EQ(fill[0].min.x, tracks[i].min.x);
    // The width is the track's 120 points times the value, so 0.98 gives 117.6. The tolerance
    // takes up the rounding that comes from subtracting two float positions.
    EXPECT_NEAR(fill[0].max.x - fill[0].min.x, 120.0f * fills[i].fraction, 1e-3);
    EXPECT_EQ(fill[0].min.y, tracks[i].min.y);
  }
  // The label, the bar and the percentage share one centred row.
  const DrawnText& growth = text("Growth  ");
  // Half a point of difference is allowed between the centres of the text and the bar.
  EXPECT_NEAR(centre_y(growth), (tracks[0].min.y + tracks[0].max.y) / 2, 0.5f);
  EXPECT_NEAR(centre_y(text("98%")), centre_y(growth), 0.5f);
  EXPECT_LT(growth.max.x, tracks[0].min.x);
  EXPECT_GT(text("98%").min.x, tracks[0].max.x);
}

TEST_F(Panels, DinosaurWithoutFieldsShowsPlaceholders) {
  Feed feed = mock_like_feed();
  // A dinosaur with no field set is still drawn as a dinosaur, not as "not spawned". The name
  // becomes "?", the other values become dashes, and the three coordinates share a single dash.
  feed.me = Dino{};
  const std::optional<Feed> f = feed;
  window_frame([&] { my_dino_panel(Connected{}, false, feed_ptr(f)); });
  EXPECT_EQ(drawn.strings(),
            (Strings{"?", "\u2014  \u00b7  \u2014", "Growth  ", "\u2014", "Health  ", "\u2014",
                     "Stamina ", "\u2014", "Hunger  ", "\u2014", "Thirst  ", "\u2014",
                     "position: \u2014"}));
  EXPECT_EQ(text("\u2014  \u00b7  \u2014").colour, species_color("?"));
  EXPECT_EQ(rects_of(palette::bar_track).size(), 5u);
  // Counting the rectangles of any colour shows that a missing value draws its track and nothing
  // on top of it.
  EXPECT_EQ(drawn.rects.size(), 5u) << "empty bars have no fill";
}

TEST_F(Panels, StatBarClampsTheFillButNotTheText) {
  Feed feed = mock_like_feed();
  // Growth of 1.5 would be 180 points wide; its fill stops at the track's 120 while the text still
  // says 150%. Health of -0.2 draws no fill rectangle at all, and its text says -20%.
  feed.me->growth = 1.5f;
  feed.me->health = -0.2f;
  feed.me->z.reset();
  const std::optional<Feed> f = feed;
  window_frame([&] { my_dino_panel(Connected{}, false, feed_ptr(f)); });
  const std::vector<DrawnRect> growth = rects_of(palette::accent);
  ASSERT_EQ(growth.size(), 1u);
  EXPECT_FLOAT_EQ(growth[0].max.x - growth[0].min.x, 120.0f);
  EXPECT_TRUE(rects_of(palette::health).empty());
  EXPECT_NE(drawn.find("150%"), nullptr);
  EXPECT_NE(drawn.find("-20%"), nullptr);
  EXPECT_NE(drawn.find("position: \u2014"), nullptr) << "x and y without z";
  // Comparisons with NaN are false, so an ordinary clamp can let it through into the bar's width.
  // It has to come out as an empty bar.
  EXPECT_EQ(stat_bar_fill(std::nanf("")), 0.0f);
}

TEST_F(Panels, LongStatLabelIsNotCut) {
  // Nine characters, one more than the padded labels of the panel, so a label column of fixed
  // width would show here as cut text.
  window_frame([&] { stat_bar("Endurance", 0.5f, palette::health); });
  EXPECT_EQ(drawn.strings(), (Strings{"Endurance", "50%"}));
}

TEST_F(Panels, NotSpawnedText) {
  const std::string text_not_spawned = "Linked, but not spawned. Spawn a dino to see your stats.";
  Feed no_me = mock_like_feed();
  no_me.me.reset();
  // A feed without a dinosaur and no feed at all give the same sentence. The Mock state keeps its
  // own line above it.
  const struct {
    ConnectionState state;
    std::optional<Feed> feed;
    Strings expected;
  } cases[] = {
      {Connected{}, no_me, {text_not_spawned}},
      {Connected{}, std::nullopt, {text_not_spawned}},
      {Mock{}, no_me, {"Mock data", text_not_spawned}},
  };
  for (const auto& c : cases) {
    window_frame([&] { my_dino_panel(c.state, true, feed_ptr(c.feed)); });
    EXPECT_EQ(drawn.strings(), c.expected);
  }
}

TEST_F(Panels, LinkScreen) {
  const Pairing pairing{.code = "QX7-4KD", .approval_url = "https://example.invalid/link",
                        .seconds_left = 600, .page_opened = true};
  // Outside interact mode the link screen has no button. Comparing the full list of strings proves
  // that, since an extra text would fail it. The 600 seconds left are shown as 10:00.
  window_frame([&] { my_dino_panel(pairing, false, feed_ptr(std::nullopt)); });
  EXPECT_EQ(drawn.strings(),
            (Strings{"Link your overlay",
                     "Approve this installation in the account page opened in your browser.",
                     "QX7-4KD", "Waiting for approval\u2026  10:00",
                     "It will connect automatically."}));
  EXPECT_EQ(text("Link your overlay").style, (TextStyle{.heading = true}));
  EXPECT_EQ(text("QX7-4KD").style, (TextStyle{.monospace = true, .strong = true, .size = 22.0f,
                                              .colour = palette::accent}));
  EXPECT_FLOAT_EQ(text("QX7-4KD").max.y - text("QX7-4KD").min.y, 22.0f);
  EXPECT_EQ(text("It will connect automatically.").colour, palette::weak_text);
  // The long sentence wraps inside the 300-point window.
  const DrawnText& sentence =
      text("Approve this installation in the account page opened in your browser.");
  // The window starts at x 12 and is 300 wide, so its right edge is at 312. The height must exceed
  // 19.5 points, one and a half lines of 13, which a single line of that size would not reach.
  EXPECT_LE(sentence.max.x, 312.0f);
  EXPECT_GT(sentence.max.y - sentence.min.y, 13.0f * 1.5f);

  // The same pairing in interact mode: the button to open the page appears below the code, and 5
  // seconds are padded to 0:05.
  Pairing later = pairing;
  later.seconds_left = 5;
  window_frame([&] { my_dino_panel(later, true, feed_ptr(std::nullopt)); });
  EXPECT_NE(drawn.find("Waiting for approval\u2026  0:05"), nullptr);
  const DrawnText& open = text("Open account page");
  EXPECT_EQ(open.kind, DrawnKind::button);
  EXPECT_GT(open.min.y, text("QX7-4KD").max.y);
}

// Until the browser has opened the code's page by itself (held back, or
// opened for an earlier code) the link screen does not claim it did: it
// says how to open it, naming the interact key in force.
TEST_F(Panels, LinkScreenWithoutAnOpenedPageSaysHowToOpenIt) {
  // page_opened is left at its default here, which selects the other sentence. The key named in
  // that sentence comes from the last argument of my_dino_panel.
  const Pairing pairing{.code = "QX7-4KD", .approval_url = "https://example.invalid/link", .seconds_left = 65};
  const std::string how = "The account page has not been opened in your browser. To approve this installation, "
                          "open it with \"Open account page\" in interact mode (Alt+F2).";
  window_frame([&] { my_dino_panel(pairing, false, feed_ptr(std::nullopt), {.interact = "Alt+F2"}); });
  EXPECT_EQ(drawn.strings(),
            (Strings{"Link your overlay", how, "QX7-4KD", "Waiting for approval\u2026  1:05",
                     "It will connect automatically."}));
  // In interact mode the button joins the sentence and does not replace it.
  window_frame([&] { my_dino_panel(pairing, true, feed_ptr(std::nullopt), {.interact = "Alt+F2"}); });
  EXPECT_NE(drawn.find(how), nullptr);
  EXPECT_EQ(text("Open account page").kind, DrawnKind::button);
}

TEST_F(Panels, ConnectingAndProblemTexts) {
  // A full feed is passed along with the state, yet none of it is drawn: while connecting, and
  // after an error, the state decides what the panel shows.
  window_frame([&] { my_dino_panel(Connecting{}, true, feed_ptr(mock_like_feed())); });
  EXPECT_EQ(drawn.strings(), (Strings{"Connecting to The Tarnwick service\u2026"}));

  window_frame([&] { my_dino_panel(Error{"timed out"}, true, feed_ptr(mock_like_feed())); });
  EXPECT_EQ(drawn.strings(),
            (Strings{"Connection problem", "timed out", "Retrying automatically\u2026"}));
  EXPECT_EQ(text("Connection problem").style,
            (TextStyle{.strong = true, .colour = palette::problem_text}));
  EXPECT_EQ(text("Connection problem").colour, (Rgba{255, 128, 128}));

  // An empty message is still recorded as a text of its own, so the retry line stays third and
  // keeps its distance from the title.
  window_frame([&] { my_dino_panel(Error{""}, true, feed_ptr(std::nullopt)); });
  ASSERT_EQ(drawn.texts.size(), 3u);
  EXPECT_EQ(drawn.texts[1].text, "");
  EXPECT_GT(drawn.texts[2].min.y, drawn.texts[1].max.y) << "the empty message keeps its line";
}

// --- Storage ---------------------------------------------------------------

TEST_F(Panels, StorageShowsTheVaultInInteractMode) {
  const std::optional<Feed> feed = mock_like_feed();
  // A height of 0 makes ImGui fit the window to its content, so the rows are not clipped by the
  // 250-point height used elsewhere.
  window_frame([&] { storage_panel(true, feed_ptr(feed)); }, ImVec2(300, 0));
  // An empty slot shows its number and "empty". Slot 3 has zero mutations and leaves the count
  // out, where slot 1 shows "1 mut".
  EXPECT_EQ(drawn.strings(),
            (Strings{"Dinosaur vault", "Active", "Herrerasaurus", "100%", "8 mut", "Slot 1",
                     "Dilophosaurus", "34%", "1 mut", "Slot 2", "empty", "Slot 3", "Omniraptor",
                     "25%", "Slot 4", "empty", "Slot 5", "empty",
                     "Store / restore from the website for now."}));
  EXPECT_EQ(text("Dinosaur vault").kind, DrawnKind::header);
  EXPECT_EQ(text("Active").style, (TextStyle{.weak = true}));
  EXPECT_EQ(text("Herrerasaurus").colour, (Rgba{147, 198, 215}));
  EXPECT_EQ(text("Dilophosaurus").colour, species_color("Dilophosaurus"));
  EXPECT_EQ(text("8 mut").colour, palette::accent);
  EXPECT_EQ(text("Slot 1").style, (TextStyle{.monospace = true, .weak = true}));
  EXPECT_EQ(text("empty").style, (TextStyle{.weak = true}));
  EXPECT_EQ(text("34%").style, TextStyle{});
  EXPECT_EQ(text("Store / restore from the website for now.").style,
            (TextStyle{.small = true, .weak = true}));
  // A row is one line; rows follow each other.
  EXPECT_FLOAT_EQ(centre_y(text("Slot 1")), centre_y(text("Dilophosaurus")));
  EXPECT_FLOAT_EQ(centre_y(text("Slot 1")), centre_y(text("1 mut")));
  EXPECT_GT(text("Slot 3").min.y, text("Slot 1").max.y);
  // The body is indented below the header.
  EXPECT_GT(text("Active").min.x, text("Dinosaur vault").min.x);
}

// The three frames share one ImGui context, so the header would keep its earlier state if the
// panel did not set it from the interact flag. The 19 strings are the header, 4 for the active
// dinosaur, 4 + 2 + 3 + 2 + 2 for the slots, and the closing line.
TEST_F(Panels, StorageFollowsInteractMode) {
  const std::optional<Feed> feed = mock_like_feed();
  window_frame([&] { storage_panel(false, feed_ptr(feed)); }, ImVec2(300, 0));
  EXPECT_EQ(drawn.strings(), (Strings{"Dinosaur vault"}));
  window_frame([&] { storage_panel(true, feed_ptr(feed)); }, ImVec2(300, 0));
  EXPECT_EQ(drawn.strings().size(), 19u) << "opens in the frame interact mode starts";
  window_frame([&] { storage_panel(false, feed_ptr(feed)); }, ImVec2(300, 0));
  EXPECT_EQ(drawn.strings(), (Strings{"Dinosaur vault"}));
}

TEST_F(Panels, HeaderClickFoldsTheVaultOnlyUntilTheNextFrame) {
  const std::optional<Feed> feed = mock_like_feed();
  const auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(12, 300), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 0), ImGuiCond_FirstUseEver);
    ImGui::Begin("Storage");
    storage_panel(true, feed_ptr(feed));
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) frame(body);
  // A copy, because the frames below empty the recorder that text() refers into.
  const DrawnText header = text("Dinosaur vault");
  const ImVec2 centre((header.min.x + header.max.x) / 2, (header.min.y + header.max.y) / 2);
  // Press and release, watching every frame.
  std::vector<std::size_t> counts;
  // The pointer hovers, presses and releases, with one frame drawn after each step. The test looks
  // at the smallest count, so it does not depend on which of these frames folds the header. A
  // count of 1 means that the header alone was drawn.
  for (bool down : {false, true, false}) {
    gui.pointer(centre, down);
    frame(body);
    counts.push_back(drawn.texts.size());
  }
  EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 1u) << "folded in the click's frame";
  // With the pointer away from the header, the next frame opens the vault again.
  gui.pointer(ImVec2(900, 700));
  frame(body);
  EXPECT_EQ(drawn.texts.size(), 19u) << "open again afterwards";
}

TEST_F(Panels, StorageWithoutVaultData) {
  // A missing vault and an empty one differ: without a vault the panel says that there is no data,
  // while an empty vault has no rows but keeps the closing line.
  Feed no_vault = mock_like_feed();
  no_vault.dinosaurs.reset();
  Feed empty_vault = mock_like_feed();
  empty_vault.dinosaurs = Vault{};
  // Slot 7 shows its species although its state reads "Empty" with a capital letter. Slot 8 is
  // stored but has no species, and shows "empty". The last entry has no slot number, so its row
  // starts with the species.
  Feed odd = mock_like_feed();
  odd.dinosaurs = Vault{.slots = {{.slot = 7, .state = "Empty", .species = "Stegosaurus"},
                                  {.slot = 8, .state = "stored"},
                                  {.state = "stored", .species = "Pteranodon", .growth = 0.5f,
                                   .mutation_count = 3}}};
  const struct {
    std::optional<Feed> feed;
    Strings expected;
  } cases[] = {
      {no_vault, {"Dinosaur vault", "No vault data yet."}},
      {std::nullopt, {"Dinosaur vault", "No vault data yet."}},
      {empty_vault, {"Dinosaur vault", "Store / restore from the website for now."}},
      {odd,
       {"Dinosaur vault", "Slot 7", "Stegosaurus", "Slot 8", "empty", "Pteranodon", "50%",
        "3 mut", "Store / restore from the website for now."}},
  };
  for (const auto& c : cases) {
    window_frame([&] { storage_panel(true, feed_ptr(c.feed)); }, ImVec2(300, 0));
    EXPECT_EQ(drawn.strings(), c.expected);
  }
  // Draws the missing vault again, since the recorder now holds the last case of the loop.
  window_frame([&] { storage_panel(true, feed_ptr(no_vault)); }, ImVec2(300, 0));
  EXPECT_EQ(text("No vault data yet.").style, (TextStyle{.weak = true}));
}

// --- Currency badge --------------------------------------------------------

TEST_F(Panels, BadgeShowsBalanceAndCode) {
  // Builds a frame body for a given currency. The body keeps its own copy, so it does not depend
  // on how long the argument lives. begin_floating_area opens an ImGui window, which the body has
  // to close with End.
  const auto badge = [](const Currency& c) {
    return [c] {
      begin_floating_area("##badge", false);
      currency_badge(c);
      ImGui::End();
    };
  };
  frame(badge(*mock_like_feed().currency));
  EXPECT_EQ(drawn.strings(), (Strings{"\u00a44,820", "ASH"}));
  const DrawnText amount = text("\u00a44,820");
  const DrawnText code = text("ASH");
  EXPECT_EQ(amount.style, (TextStyle{.monospace = true, .strong = true, .size = 16.0f,
                                     .colour = palette::accent}));
  EXPECT_EQ(code.style, (TextStyle{.monospace = true, .size = 9.0f,
                                   .colour = Rgba{151, 152, 141}}));
  EXPECT_NEAR(centre_y(amount), centre_y(code), 0.5f);
  EXPECT_FLOAT_EQ(code.min.x - amount.max.x, 8.0f) << "the theme's item spacing";
  // The frame: window fill, 10 points beside and 6 above and below the content.
  const std::vector<DrawnRect> frame_rects = rects_of(palette::window_fill);
  // The badge's background is the one rectangle in the window fill colour. The four distances
  // below are measured from it to the outer edges of the two texts.
  ASSERT_EQ(frame_rects.size(), 1u);
  EXPECT_FLOAT_EQ(amount.min.x - frame_rects[0].min.x, 10.0f);
  EXPECT_FLOAT_EQ(frame_rects[0].max.x - code.max.x, 10.0f);
  EXPECT_FLOAT_EQ(amount.min.y - frame_rects[0].min.y, 6.0f);
  EXPECT_FLOAT_EQ(frame_rects[0].max.y - amount.max.y, 6.0f);

  // Missing parts are left out, but a missing balance is shown as 0. The symbol goes before the
  // minus sign, and -1234.5 rounds away from zero to -1,235.
  frame(badge(Currency{.balance = 12.0}));
  EXPECT_EQ(drawn.strings(), (Strings{"12"}));
  frame(badge(Currency{}));
  EXPECT_EQ(drawn.strings(), (Strings{"0"}));
  frame(badge(Currency{.symbol = "$", .balance = -1234.5}));
  EXPECT_EQ(drawn.strings(), (Strings{"$-1,235"}));
}

// --- Chrome ----------------------------------------------------------------

TEST_F(Panels, ControlRowInWindowedModeOnly) {
  bool visible = true;
  bool keys = false;
  // Returns a body that draws the row in the given mode. The mode is captured by value because it
  // is a parameter of the outer lambda and ends with that call; quit refers to the test's own
  // variable.
  const auto row = [&](bool overlay, bool& quit) {
    return [&, overlay] {
      ImGui::Begin("##full");
      // control_row stands on the left of || so that it runs in each frame. The other way round,
      // the row would no longer be drawn once quit was true. The result stays true after the
      // click, however many frames follow.
      quit = control_row(overlay, visible, {}, &keys) || quit;
      ImGui::End();
    };
  };
  bool quit = false;
  frame(row(false, quit));
  EXPECT_EQ(drawn.strings(),
            (Strings{"windowed/debug mode",
                     "\u00b7  set OVERLAY_TRANSPARENT=1 for the real click-through overlay  \u00b7",
                     "Hide [F1]", "Keys", "Quit"}));
  EXPECT_EQ(text("windowed/debug mode").style, (TextStyle{.weak = true, .italics = true}));
  EXPECT_EQ(text("Quit").kind, DrawnKind::button);
  EXPECT_FALSE(text("Quit").fill);
  // One row, items vertically centred and separated by the item spacing.
  EXPECT_NEAR(centre_y(text("windowed/debug mode")), centre_y(text("Quit")), 0.5f);
  EXPECT_FLOAT_EQ(text("Quit").min.x - text("Keys").max.x, 8.0f);
  EXPECT_FLOAT_EQ(text("Keys").min.x - text("Hide [F1]").max.x, 8.0f);

  // The click clears visible through the reference given to control_row and leaves quit alone. The
  // button's label follows visible, so the next frame reads "Show [F1]".
  click_text("Hide [F1]", row(false, quit));
  EXPECT_FALSE(visible);
  EXPECT_FALSE(quit);
  frame(row(false, quit));
  EXPECT_NE(drawn.find("Show [F1]"), nullptr);
  click_text("Quit", row(false, quit));
  EXPECT_TRUE(quit);

  frame(row(true, quit));
  EXPECT_TRUE(drawn.texts.empty()) << "overlay mode has no control row";
}

TEST_F(Panels, InteractMarkingBadgeAndExitButton) {
  bool interactive = true;
  // Draws the marking while the flag is set. interact_marking gets the flag by reference and
  // clears it when the exit button is clicked, so the frame after the click draws nothing.
  const auto marking = [&] {
    if (interactive) interact_marking(interactive);
  };
  frame(marking);
  const DrawnText badge = text("INTERACT MODE");
  EXPECT_EQ(badge.kind, DrawnKind::overlay_text);
  // The recorded box includes the badge's padding: 14 points on each side of the text, and 7 above
  // and below. It is centred at 640, half of the 1280-point width.
  const ImVec2 text_extent = text_size("INTERACT MODE", {.monospace = true, .size = 14.0f});
  EXPECT_FLOAT_EQ(badge.max.x - badge.min.x, text_extent.x + 28.0f);
  EXPECT_FLOAT_EQ(badge.max.y - badge.min.y, text_extent.y + 14.0f);
  EXPECT_FLOAT_EQ((badge.min.x + badge.max.x) / 2, 640.0f);
  EXPECT_FLOAT_EQ((badge.min.y + badge.max.y) / 2, 24.0f);

  // With the frame above this makes three, so the button's area has taken its size before its
  // right edge is compared with the screen.
  for (int i = 0; i < 2; ++i) frame(marking);
  const DrawnText exit = text("Exit interact  (Shift+F1)");
  EXPECT_EQ(exit.style, (TextStyle{.monospace = true, .colour = palette::white}));
  EXPECT_EQ(exit.fill, palette::terracotta);
  EXPECT_FLOAT_EQ(exit.max.x, 1280.0f - 14.0f);
  EXPECT_FLOAT_EQ(exit.min.y, 14.0f);

  click_text("Exit interact  (Shift+F1)", marking);
  EXPECT_FALSE(interactive);
  frame(marking);
  EXPECT_TRUE(drawn.texts.empty());
}

TEST_F(Panels, QuitOverlayButtonInTheBottomRightCorner) {
  bool clicked = false;
  // The button is called first, so it is drawn in each frame, and a click stays recorded over the
  // frames that follow.
  const auto quit = [&] { clicked = quit_overlay_button() || clicked; };
  for (int i = 0; i < 3; ++i) frame(quit);
  const DrawnText button = text("Quit overlay");
  EXPECT_EQ(button.fill, palette::brick);
  EXPECT_EQ(button.style, (TextStyle{.monospace = true, .colour = palette::white}));
  EXPECT_FLOAT_EQ(button.max.x, 1280.0f - 16.0f);
  EXPECT_FLOAT_EQ(button.max.y, 720.0f - 16.0f);
  // Drawing the button without touching it must not count as a click.
  EXPECT_FALSE(clicked);
  click_text("Quit overlay", quit);
  EXPECT_TRUE(clicked);
}

TEST_F(Panels, ErrorLineAtItsFixedPlace) {
  // An empty error still draws the line, with the prefix alone.
  for (const std::string error : {"boom", ""}) {
    frame([&] { error_line(error); });
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0].text, "error: " + error);
    EXPECT_EQ(drawn.texts[0].colour, (Rgba{202, 101, 74}));
    EXPECT_FLOAT_EQ(drawn.texts[0].min.x, 12.0f);
    EXPECT_FLOAT_EQ(drawn.texts[0].min.y, 460.0f);
  }
}

// Names and texts that read right to left are drawn in visual order with
// their letters joined; one that wraps is broken as written, so its first
// line holds its first words, each line in visual order.
TEST_F(Panels, RightToLeftTextsInVisualOrderAndWrappedAsWritten) {
  Feed feed = mock_like_feed();
  feed.me->name = "\u067e\u062f\u0631\u0627\u0645 Quorvel";  // Pedram, in Persian
  window_frame([&] { my_dino_panel(Connected{}, false, feed_ptr(feed)); });
  EXPECT_EQ(drawn.texts[0].text, display_text(*feed.me->name));
  // Makes the check above mean something: if display_text left this name unchanged, a panel that
  // skipped it would pass too.
  EXPECT_NE(drawn.texts[0].text, *feed.me->name);

  const std::string first = "\u062e\u0637\u0623";                           // "error"
  const std::string last = "\u0627\u0644\u0645\u062e\u0632\u0646";       // "the store"
  std::string message = first;
  // The same two words are repeated eight times between two different ones, which makes the
  // message wrap and lets its first and last lines be told apart.
  for (int i = 0; i < 8; ++i) message += " \u0641\u064a \u0627\u0644\u062e\u0627\u062f\u0645";  // in the server
  message += " " + last;
  window_frame([&] { my_dino_panel(Error{message}, true, nullptr); });  // 300 points wide
  ASSERT_EQ(drawn.texts.size(), 3u);
  const std::string& shown = drawn.texts[1].text;
  // In visual order the first word of a right-to-left line stands at the right, at the end of the
  // string. Reordering the whole message before breaking it would put its last words on the first
  // line, and the two checks below would fail.
  const auto lines_end = shown.find('\n');
  ASSERT_NE(lines_end, std::string::npos) << "one line: " << shown;
  const std::string first_line = shown.substr(0, lines_end);
  const std::string last_line = shown.substr(shown.rfind('\n') + 1);
  EXPECT_TRUE(first_line.ends_with(display_text(first))) << first_line;  // starts the text, on the right
  EXPECT_TRUE(last_line.starts_with(display_text(last))) << last_line;   // ends it, on the left
  EXPECT_LE(drawn.texts[1].max.x, 12.0f + 300.0f);
}

// An error line longer than the window is wide ends with "…" 12 points
// before the right edge, as the left margin; one that fits is shown whole; a
// window too low for the line's place gets it 12 points above its bottom.
TEST_F(Panels, ErrorLineStaysInsideTheWindow) {
  // With the prefix the Latin text has 7 + 24 + 6 * 19 = 145 characters. It stays below the 200
  // limit, so a cut in this test comes from the width of the window.
  std::string latin = "HTTP 503 from the feed: ";
  std::string arabic = "\u062e\u0637\u0623 ";  // "error", in Arabic
  for (int i = 0; i < 6; ++i) {  // within the 200 characters of a line
    latin += "upstream timed out ";
    arabic += "\u0641\u064a \u0627\u0644\u062e\u0627\u062f\u0645 ";  // "in the server"
  }
  // A top of 0 stands for a window too low for the usual place at 460. The expected place is then
  // worked out from the bottom edge and the height of the drawn line.
  struct Case {
    ImVec2 window;
    std::string error;
    bool cut;
    float top;
  };
  const Case cases[] = {
      {{1280, 720}, "boom", false, 460}, {{1280, 720}, latin, false, 460},
      {{400, 720}, latin, true, 460},    {{400, 720}, arabic, true, 460},
      {{200, 300}, "boom", false, 0},    {{200, 300}, latin, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.window.x << "x" << c.window.y << " " << c.error.substr(0, 12));
    // ImGui reads the display size when a frame begins, so it is set before the frames are drawn.
    ImGui::GetIO().DisplaySize = c.window;
    for (int i = 0; i < 3; ++i) frame([&] { error_line(c.error); });  // the area takes its size
    ASSERT_EQ(drawn.texts.size(), 1u);
    const DrawnText& line = drawn.texts[0];
    EXPECT_FLOAT_EQ(line.min.x, 12.0f);
    EXPECT_LE(line.max.x, c.window.x - 12.0f);
    EXPECT_EQ(line.text.ends_with("\u2026"), c.cut);
    // In a window 400 wide the line must end between 368 and 388. Cutting far more than needed
    // fails as well as running over the margin.
    if (c.cut) EXPECT_GT(line.max.x, c.window.x - 12.0f - 20.0f);  // cut no shorter than it must be
    else EXPECT_EQ(line.text, "error: " + c.error);
    const float top = c.top > 0 ? c.top : c.window.y - 12.0f - (line.max.y - line.min.y);
    EXPECT_FLOAT_EQ(line.min.y, top);
    EXPECT_LE(line.max.y, c.window.y - 12.0f);
  }
}

// A service's error text (or a body echoed in one) of any length shows as
// one line of at most 200 characters, in the error line and in "My Dino".
TEST_F(Panels, LongErrorTextsShowAsOneShortLine) {
  // 5000 times 6 characters make 30000, far above the limit. The two-byte letter tells a limit
  // counted in characters from one counted in bytes.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "\u00e9rror ";  // 2-byte characters
  const std::string two_lines = "first line\nsecond line";
  const auto characters = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
  };
  frame([&] { error_line(long_text); });
  ASSERT_EQ(drawn.texts.size(), 1u);
  // The 200 characters include the "error: " prefix and the closing ellipsis.
  EXPECT_EQ(characters(drawn.texts[0].text), 200);
  EXPECT_TRUE(drawn.texts[0].text.ends_with("\u2026"));
  EXPECT_TRUE(drawn.texts[0].text.starts_with("error: \u00e9rror"));
  frame([&] { error_line(two_lines); });
  // Text after a line break is dropped without an ellipsis.
  EXPECT_EQ(drawn.texts[0].text, "error: first line");

  window_frame([&] { my_dino_panel(Error{"HTTP 500: " + long_text}, true, nullptr); });
  ASSERT_EQ(drawn.texts.size(), 3u);
  // In the panel the message is a text of its own between the title and the retry line, and the
  // limit applies to it alone.
  EXPECT_EQ(characters(drawn.texts[1].text), 200);
  // With a Windows line ending the carriage return has to go too, not just what follows the line
  // feed.
  window_frame([&] { my_dino_panel(Error{"HTTP 502: <html>\r\n<body>"}, true, nullptr); });
  EXPECT_EQ(drawn.texts[1].text, "HTTP 502: <html>");
}

}  // namespace
