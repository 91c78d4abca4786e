/*
 * Feeds literal JSON to the service readers and compares either the record they return or the text
 * of their error. The feed reader comes first: what it refuses, what may be absent and where it
 * cuts lists and texts. The mock feed's text then goes through that same reader and must match
 * mock_feed() and the values spelled out here. The pairing and stored-token readers follow, with
 * required fields and a ban on control characters, and last the helpers that build service URLs.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/credentials.hpp"
#include "service/feed_reader.hpp"
#include "service/linking.hpp"
#include "service/mock_feed.hpp"
#include "service/service_urls.hpp"

namespace {

struct RejectCase {
  const char* name;
  // A view rather than a C string, because one case has a NUL inside its five bytes; a C string
  // would end there and leave a valid {}.
  std::string_view text;
  const char* fragment;  // expected inside the description
};

TEST(FeedReader, RejectsDocumentsThatBreakARule) {
  const RejectCase cases[] = {
      {"party null", R"({"party": null})", "\"party\": expected an array, got null at line 1, column 14"},
      {"slot negative", R"({"dinosaurs": {"slots": [{"slot": -1}]}})", "got a negative number"},
      {"slot fraction", R"({"dinosaurs": {"slots": [{"slot": 1.5}]}})", "fraction"},
      {"slot too big", R"({"dinosaurs": {"active": {"slot": 4294967296}}})", "out of range"},
      {"mutations as text", R"({"dinosaurs": {"active": {"mutation_count": "8"}}})", "\"mutation_count\""},
      {"balance as text", R"({"currency": {"balance": "4820"}})", "\"balance\": expected a number, got a string"},
      {"name as number", R"({"me": {"name": 5}})", "\"name\": expected a string, got a number"},
      {"ok null", R"({"ok": null})", "\"ok\": expected a boolean, got null"},
      {"ok twice", R"({"ok": true, "ok": true})", "repeated key \"ok\""},
      {"field twice nested", "{\"me\": {\"x\": 1,\n \"x\": 2}}", "repeated key \"x\" at line 2, column 4"},
      {"second value", R"({"ok": true} {"ok": false})", "line 1, column"},
      {"not an object", R"([true])", "expected an object, got an array"},
      {"party element not object", R"({"party": [{}, 3]})", "\"party\": expected an object, got a number"},
      {"me as array", R"({"me": [1, 2]})", "\"me\": expected an object, got an array"},
      {"broken syntax", "{\"ok\": true,\n}", "line 2, column 1"},
      {"NUL after the value", std::string_view("{}\0{}", 5), "line 1, column 3"},
  };
  for (const auto& c : cases) {
    const auto feed = read_feed(c.text);
    ASSERT_FALSE(feed.has_value()) << c.name;
    EXPECT_NE(feed.error().find(c.fragment), std::string::npos) << c.name << ": " << feed.error();
  }
}

TEST(FeedReader, EmptyObjectGivesEveryDefault) {
  const auto feed = read_feed("{}");
  ASSERT_TRUE(feed.has_value()) << feed.error();
  EXPECT_EQ(*feed, Feed{});
  EXPECT_FALSE(feed->ok);
  EXPECT_FALSE(feed->me || feed->currency || feed->dinosaurs || feed->error);
  EXPECT_TRUE(feed->party.empty());
}

// Null empties the optional "me" and "error", unlike "party" and "ok", where the table above has
// it refused. Keys that nothing reads may repeat: "unknown" appears twice and holds two "ok"
// members, while a second top-level "ok" is an error.
TEST(FeedReader, OptionalNullsUnknownKeysAndNumberKinds) {
  const auto feed = read_feed(R"({
    "me": null, "error": null, "currency": {"balance": 12, "extra": [1, {"deep": [[]]}]},
    "unknown": {"ok": 1, "ok": 2, "nested": {"party": null}},
    "unknown": [1, 2],
    "party": [{"name": "Solo", "junk": {"a": {"b": null}}}, {"growth": 1, "x": -5e2}],
    "dinosaurs": {"slots": [{"slot": 4294967295, "mutation_count": 0}], "more": null},
    "server": {"name": "s", "list": [1, "two"]},
    "is_admin": true, "ok": false
  })");
  ASSERT_TRUE(feed.has_value()) << feed.error();
  EXPECT_FALSE(feed->me.has_value());
  EXPECT_FALSE(feed->error.has_value());
  EXPECT_EQ(feed->currency->balance, 12.0);
  ASSERT_EQ(feed->party.size(), 2u);
  EXPECT_EQ(feed->party[0], Dino{.name = "Solo"});
  EXPECT_EQ(feed->party[1].growth, 1.0f);
  EXPECT_EQ(feed->party[1].x, -500.0f);
  ASSERT_EQ(feed->dinosaurs->slots.size(), 1u);
  EXPECT_EQ(feed->dinosaurs->slots[0].slot, 4294967295u);
  EXPECT_EQ(feed->dinosaurs->slots[0].mutation_count, 0u);
  EXPECT_FALSE(feed->dinosaurs->active.has_value());
  EXPECT_TRUE(feed->is_admin);
}

// 1e39 is beyond the float maximum of about 3.4e38. It is accepted as infinity, not refused like a
// slot number out of range, so code using these coordinates can meet non-finite values.
TEST(FeedReader, FloatsBeyondTheirWidthBecomeInfinite) {
  const auto feed = read_feed(R"({"me": {"x": 1e39, "y": -1e39}})");
  ASSERT_TRUE(feed.has_value()) << feed.error();
  EXPECT_EQ(*feed->me->x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(*feed->me->y, -std::numeric_limits<float>::infinity());
}

// A key nothing reads ("server") is skipped, but a value nesting a million
// levels deep is refused all the same: the reader's depth limit holds for
// what it skips too.
TEST(FeedReader, DeeplyNestedSkippedKeyIsRefused) {
  // The brackets balance, so the text is well-formed JSON; the check on the message shows that the
  // nesting got it refused.
  const std::string deep = "{\"ok\": true, \"server\": " + std::string(1'000'000, '[') +
                           std::string(1'000'000, ']') + "}";
  const auto feed = read_feed(deep);
  ASSERT_FALSE(feed.has_value());
  EXPECT_NE(feed.error().find("nesting deeper"), std::string::npos) << feed.error();
  const auto shallow = read_feed(R"({"server": {"name": "x", "tags": [[1], {"a": []}]}})");
  ASSERT_TRUE(shallow.has_value()) << shallow.error();
  EXPECT_EQ(*shallow, Feed{});
}

// A feed of the largest size taken (1 MiB) reads into records of a bounded
// size: lists keep their first items, texts their first bytes, cut on a
// character boundary; what is dropped is still checked.
TEST(FeedReader, ListsAndTextsAreCutToTheirLimits) {
  // Each "{}," adds three bytes, so the loop ends at most two bytes past its bound and the four
  // closing bytes fit in the 100 held back. That makes roughly 349,000 members.
  std::string party = R"({"party": [)";
  while (party.size() < max_feed_body_bytes - 100) party += "{},";
  party += "{}]}";
  const auto many = read_feed(party);
  ASSERT_TRUE(many.has_value()) << many.error();
  EXPECT_EQ(many->party.size(), feed_limits::party_members);
  // Beyond the limit items are still read by the rules.
  std::string bad_late = R"({"party": [)";
  // The 151st member has a number as its name, and the whole feed is refused for it; the member is
  // not quietly dropped.
  for (int i = 0; i < 150; ++i) bad_late += "{},";
  EXPECT_FALSE(read_feed(bad_late + R"({"name": 5}]})"));

  std::string slots = R"({"dinosaurs": {"slots": [)";
  // Each slot number equals its index, so the number of the last slot kept shows that the first
  // items survived, in order.
  for (int i = 0; i < 500; ++i) slots += R"({"slot": )" + std::to_string(i) + "},";
  slots += "{}]}}";
  const auto vault = read_feed(slots);
  ASSERT_TRUE(vault.has_value()) << vault.error();
  ASSERT_EQ(vault->dinosaurs->slots.size(), feed_limits::vault_slots);
  EXPECT_EQ(vault->dinosaurs->slots.back().slot, feed_limits::vault_slots - 1);

  // 3-byte ideographs: 128 bytes is not a whole number of them.
  std::string ideographs;
  for (int i = 0; i < 20992; ++i) ideographs += "\u4e00";
  const std::string species(5000, 'S');
  const auto texts = read_feed(R"({"me": {"name": ")" + ideographs + R"(", "cls": ")" + species +
                               R"("}, "error": ")" + species + R"("})");
  ASSERT_TRUE(texts.has_value()) << texts.error();
  // 42 ideographs take 126 bytes; a 43rd would need 129 and pass the limit of 128, so the cut
  // falls back to 126.
  EXPECT_EQ(*texts->me->name, [] { std::string s; for (int i = 0; i < 42; ++i) s += "\u4e00"; return s; }());
  EXPECT_EQ(texts->me->cls->size(), feed_limits::word_bytes);
  EXPECT_EQ(texts->error->size(), feed_limits::error_bytes);
  // Other records keep their texts whole: a token is never cut.
  const std::string token(5000, 't');
  EXPECT_EQ(read_pair_status(R"({"token": ")" + token + R"("})")->token, token);
}

// The sample text must pass the same reader as a real answer and give what mock_feed() returns.
// Changing a sample value means changing it here too.
TEST(MockFeed, HoldsExactlyTheBuiltInValues) {
  const auto read = read_feed(mock_feed_text());
  ASSERT_TRUE(read.has_value()) << read.error();
  const Feed feed = mock_feed();
  EXPECT_EQ(feed, *read);
  EXPECT_TRUE(feed.ok);
  EXPECT_FALSE(feed.error.has_value());
  EXPECT_TRUE(feed.is_admin);
  EXPECT_EQ(web_host(), "tarnwick.example");
  EXPECT_EQ(feed.currency, (Currency{.symbol = "\u00a4", .name = "Ashen Tallies", .code = "ASH", .balance = 4820}));
  ASSERT_TRUE(feed.dinosaurs.has_value());
  EXPECT_EQ(feed.dinosaurs->active, (VaultDino{.state = "active", .species = "Herrerasaurus", .growth = 1.0f,
                                               .sex = "Male", .mutation_count = 8}));
  const std::vector<VaultDino> slots{
      {.slot = 1, .state = "stored", .species = "Dilophosaurus", .growth = 0.34f, .sex = "Female", .mutation_count = 1},
      {.slot = 2, .state = "empty"},
      {.slot = 3, .state = "stored", .species = "Omniraptor", .growth = 0.25f, .sex = "Male", .mutation_count = 0},
      {.slot = 4, .state = "empty"},
      {.slot = 5, .state = "empty"},
  };
  EXPECT_EQ(feed.dinosaurs->slots, slots);
  ASSERT_TRUE(feed.me.has_value());
  // The id is checked for its length alone; the expected record below copies it from the feed, so
  // that the comparison covers the other fields.
  EXPECT_EQ(feed.me->steam_id->size(), 17u);
  EXPECT_EQ(*feed.me, (Dino{.name = "Quorvel", .steam_id = feed.me->steam_id, .cls = "Tyrannosaurus",
                            .gender = "Male", .growth = 0.98f, .health = 1.0f, .stamina = 0.82f,
                            .hunger = 0.71f, .thirst = 0.64f, .x = -259410.479f, .y = 25563.272f,
                            .z = 29595.226f}));
  ASSERT_EQ(feed.party.size(), 1u);
  EXPECT_EQ(feed.party[0].steam_id->size(), 17u);
  EXPECT_NE(feed.party[0].steam_id, feed.me->steam_id);
  EXPECT_EQ(feed.party[0], (Dino{.name = "Velmora", .steam_id = feed.party[0].steam_id,
                                 .cls = "Tyrannosaurus", .gender = "Female", .growth = 0.91f,
                                 .health = 0.95f, .stamina = 0.7f, .hunger = 0.5f, .thirst = 0.45f,
                                 .x = -259505.553f, .y = 25488.113f, .z = 29574.36f}));
}

TEST(PairingReaders, StartNeedsAllFourFieldsStatusNone) {
  const auto start = read_pair_start(R"({"code": "AB12", "secret": "s", "approval_secret": "a", "expires_in": 600, "x": {}})");
  ASSERT_TRUE(start.has_value()) << start.error();
  EXPECT_EQ(start->code, "AB12");
  EXPECT_EQ(start->expires_in, 600u);

  // The absence is known only at the closing brace, which is column 19 of the second line, so that
  // is the position reported.
  const auto missing = read_pair_start("{\"code\": \"AB12\", \"approval_secret\": \"a\",\n \"expires_in\": 600}");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing field \"secret\" at line 2, column 19");
  EXPECT_FALSE(read_pair_start(R"({"code": "c", "secret": "s", "approval_secret": "a", "expires_in": -1})"));
  EXPECT_FALSE(read_pair_start(R"({"code": null, "secret": "s", "approval_secret": "a", "expires_in": 1})"));

  // The four status fields may each be absent, so a caller has to check before using one; a wrong
  // type is still refused, as the last check shows.
  const auto status = read_pair_status("{}");
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->status || status->token || status->expires_in || status->error);
  const auto linked = read_pair_status(R"({"status": "linked", "token": "t", "error": "expired", "expires_in": 3})");
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->token, "t");
  EXPECT_EQ(linked->expires_in, 3u);
  EXPECT_FALSE(read_pair_status(R"({"token": 5})"));
}

// Code, secrets and token go into request lines, the query and the browser's
// command line; a control character in any of them is a bad answer.
TEST(PairingReaders, ControlCharactersAreRefused) {
  // The doubled backslashes make these JSON escapes, so the control character exists only once the
  // reader has decoded the string; searching the raw document would miss it. Codes below 0x20 and
  // 0x7f are refused, while U+0080, spaces and the empty string pass.
  const std::pair<const char*, bool> texts[] = {
      {"a\\nb", true}, {"\\r", true}, {"a\\u0000", true}, {"\\t", true},
      {"\\u001f", true}, {"\\u007f", true},
      {"a b", false}, {"\\u00e9\\u4e00", false}, {"\\u0080", false}, {"", false},
  };
  for (const auto& [text, refused] : texts) {
    const std::string value = std::string("\"") + text + "\"";
    for (const char* key : {"code", "secret", "approval_secret"}) {
      nlohmann::json start = {{"code", "c"}, {"secret", "s"}, {"approval_secret", "a"}, {"expires_in", 600}};
      start.erase(key);
      // The key was erased above so that it occurs once. substr(1) drops the opening brace of the
      // dump, and the member written by hand opens the object instead, its escapes untouched:
      // {"code": "a b", "approval_secret":"a", and so on.
      const std::string doc = "{\"" + std::string(key) + "\": " + value + ", " + start.dump().substr(1);
      EXPECT_EQ(read_pair_start(doc).has_value(), !refused) << doc;
    }
    const std::string status = R"({"status": "linked", "token": )" + value + "}";
    EXPECT_EQ(read_pair_status(status).has_value(), !refused) << status;
    const std::string stored = R"({"me_url": "u", "token": )" + value + "}";
    EXPECT_EQ(read_stored_auth(stored).has_value(), !refused) << stored;
  }
  // The message names the field but not its value, so printing the error does not reveal the
  // token.
  EXPECT_EQ(read_pair_status(R"({"token": "a\nb"})").error(), "\"token\" holds a control character");
}

TEST(StoredAuthReader, BothFieldsRequiredAndRendersFourLines) {
  EXPECT_FALSE(read_stored_auth(R"({"token": "t"})"));
  EXPECT_FALSE(read_stored_auth(R"({"token": 5, "me_url": "u"})"));
  const auto auth = read_stored_auth(R"({"me_url": "u", "token": "t", "extra": [1]})");
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->token, "t");
  EXPECT_EQ(auth->me_url, "u");
  // Quote and backslash come out escaped, so a token holding them still gives valid JSON.
  EXPECT_EQ(render_stored_auth({.token = "a\"b\\c", .me_url = "https://h/me"}).value(),
            "{\n  \"token\": \"a\\\"b\\\\c\",\n  \"me_url\": \"https://h/me\"\n}\n");
  // The byte 0xff occurs in no valid UTF-8, so rendering reports failure instead of returning
  // text.
  EXPECT_FALSE(render_stored_auth({.token = "\xff", .me_url = "u"}));
}

// Only a final "/me" is cut, and just once: "/api/me/me" keeps its first one, "/readme" and a bare
// "me" have no slash right before the "me", and a trailing slash prevents the match.
TEST(ServiceUrls, LinkBaseDropsOneTrailingMe) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/api/overlay/me", "https://h/api/overlay"},
      {"https://h/api/overlay/me/", "https://h/api/overlay/me/"},
      {"https://h/api/me/me", "https://h/api/me"},
      {"https://h/api/overlay/home", "https://h/api/overlay/home"},
      {"https://h/readme", "https://h/readme"},
      {"https://h/feed", "https://h/feed"},
      {"/me", ""},
      {"me", "me"},
  };
  for (const auto& [feed, base] : cases) EXPECT_EQ(link_base(feed), base) << feed;
  // This default ends in "/me", so link_base turns it into the origin plus "/api/overlay".
  EXPECT_EQ(default_feed_url(), std::string(OVERLAY_WEB_ORIGIN) + "/api/overlay/me");
  EXPECT_EQ(approval_url("A B", "x&y"), std::string(OVERLAY_WEB_ORIGIN) + "/account/overlay?code=A B&approval=x&y");
}

}  // namespace
