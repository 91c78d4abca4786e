// The development service as the overlay meets it: the real program on a free
// port of 127.0.0.1, driven over plain HTTP. The program is built by the
// default build next to the overlay, under tools/devservice/.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/dev_service.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Positions are in centimetres, as the limits below show (10000 for 100 m), so the world reaches
// 6096 m from its centre each way.
constexpr double world_half_extent = 609600.0;

// Throws when no answer came at all, which fails the running test with the reason. The HTTP status
// is not looked at: an error answer is parsed like any other, so callers check the status
// themselves where it matters.
json body_of(const httplib::Result& r) {
  if (!r) throw std::runtime_error("request failed: " + httplib::to_string(r.error()));
  return json::parse(r->body);
}

// An empty authorization sends no header at all, which is a different case from a header with a
// wrong value. The result is empty if the request failed, so it has to be tested before it is
// dereferenced wherever a failure should be reported cleanly.
httplib::Result feed(httplib::Client& c, const std::string& authorization) {
  httplib::Headers headers;
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  return c.Get("/api/overlay/me", headers);
}

// One poll of a pairing. As in feed, an empty secret leaves the header out, so that the missing
// secret can be tested beside the wrong ones.
httplib::Result link_status(httplib::Client& c, const std::string& code, const std::string& secret) {
  httplib::Headers headers;
  if (!secret.empty()) headers.emplace("X-Overlay-Link-Secret", secret);
  return c.Get("/api/overlay/link/status", httplib::Params{{"code", code}}, headers);
}

// What one link start hands out. The secret goes with the polls and the approval goes to the
// account page; the tests swap them on purpose to see that neither is taken for the other.
struct Pair {
  std::string code, secret, approval;
};

// Starts a pairing and checks the shape of the answer. The checks are EXPECT because ASSERT cannot
// be used in a function that returns a value; a missing field still stops the test, as at()
// throws.
Pair start_link(httplib::Client& c, std::uint64_t expected_lifetime = 600) {
  const auto r = c.Post("/api/overlay/link/start", "", "application/json");
  // Before the status is read: body_of throws on a failed request, so r can be dereferenced
  // afterwards.
  const json body = body_of(r);
  EXPECT_EQ(r->status, 200);
  // The parser keeps only whole numbers without a sign as unsigned, so 600.0, -1 or "600" would
  // fail here.
  EXPECT_TRUE(body.at("expires_in").is_number_unsigned());
  EXPECT_EQ(body.at("expires_in").get<std::uint64_t>(), expected_lifetime);
  Pair pair{body.at("code").get<std::string>(), body.at("secret").get<std::string>(),
            body.at("approval_secret").get<std::string>()};
  EXPECT_FALSE(pair.code.empty());
  EXPECT_GE(pair.secret.size(), 32u);
  EXPECT_GE(pair.approval.size(), 32u);
  EXPECT_NE(pair.secret, pair.approval);
  return pair;
}

// Checks one animal of the feed, whether the player's own or a party member's. A missing key
// throws from at() and ends the test, while a value out of range is only recorded.
void expect_live_dino(const json& d) {
  for (const char* key : {"name", "steam_id", "cls", "gender"}) {
    EXPECT_TRUE(d.at(key).is_string()) << key;
  }
  EXPECT_EQ(d.at("steam_id").get<std::string>().size(), 17u);
  for (const char* key : {"growth", "health", "stamina", "hunger", "thirst"}) {
    const double v = d.at(key).get<double>();
    EXPECT_TRUE(v >= 0.0 && v <= 1.0) << key << " = " << v;
  }
  for (const char* key : {"x", "y"}) {
    EXPECT_LT(std::abs(d.at(key).get<double>()), world_half_extent) << key;
  }
  EXPECT_TRUE(d.at("z").is_number());
}

// For a service started without party churn: it expects exactly one party member, so the churn
// test checks each member with expect_live_dino instead.
void expect_plausible_feed(const json& f) {
  EXPECT_EQ(f.at("ok"), true);
  EXPECT_EQ(f.at("is_admin"), true);
  EXPECT_TRUE(f.at("error").is_null());
  for (const char* key : {"name", "map", "current", "max"}) {
    EXPECT_TRUE(f.at("server").at(key).is_string()) << key;
  }
  expect_live_dino(f.at("me"));
  // ASSERT, because the next line reads the first element. It leaves only this helper; the calling
  // test goes on.
  ASSERT_EQ(f.at("party").size(), 1u);
  expect_live_dino(f.at("party")[0]);
  EXPECT_TRUE(f.at("currency").at("balance").is_number());
  EXPECT_TRUE(f.at("dinosaurs").at("active").is_object());
  EXPECT_EQ(f.at("dinosaurs").at("slots").size(), 5u);
}

// The scripts a name's letters come from, by code point block.
std::set<std::string> scripts_of(const std::string& utf8) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The first byte tells how long the UTF-8 sequence is. The input is taken to be valid: a stray
    // continuation byte would count as the start of a two-byte sequence.
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the first byte. For U+0416, bytes D0 96, the length is 2 and the
    // mask 0x1F, which leaves 0x10; the loop then makes (0x10 << 6) | 0x16 = 0x416, which is
    // Cyrillic.
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // Digits, spaces and punctuation fall in none of these ranges and add no script.
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0xC0 && cp <= 0x24F)) out.insert("Latin");
    else if (cp >= 0x370 && cp <= 0x3FF) out.insert("Greek");
    else if (cp >= 0x400 && cp <= 0x4FF) out.insert("Cyrillic");
    else if (cp >= 0x590 && cp <= 0x5FF) out.insert("Hebrew");
    else if (cp >= 0x600 && cp <= 0x6FF) out.insert("Arabic");
    else if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF))
      out.insert("CJK");
  }
  return out;
}

// Counts occurrences that do not overlap. The part must not be empty, or the search would never
// move forward.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(DevService, LinkFlowIssuesATokenForTheFeedUntilRevoked) {
  // The first two valid polls answer "pending" and the third "linked".
  DevService service({"--approve-after", "2"});
  auto c = service.client();
  const Pair pair = start_link(c);

  // Wrong or missing link secrets are refused and do not count as polls.
  for (const std::string& wrong : {std::string{}, std::string{"wrong"}, pair.secret + "0",
                                   pair.secret.substr(1), pair.approval}) {
    const auto r = link_status(c, pair.code, wrong);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << wrong;
  }
  // Five refused polls came before these. Had they counted, the first poll here would already be
  // "linked".
  for (int poll = 0; poll < 2; ++poll) {
    const auto r = link_status(c, pair.code, pair.secret);
    EXPECT_EQ(body_of(r), json({{"status", "pending"}})) << "poll " << poll;
    EXPECT_EQ(r->status, 200);
  }
  const json linked = body_of(link_status(c, pair.code, pair.secret));
  ASSERT_EQ(linked.value("status", ""), "linked") << linked.dump();
  const std::string token = linked.at("token").get<std::string>();
  EXPECT_GE(token.size(), 32u);
  // A repeated poll (its answer lost on the way) gets the same token.
  EXPECT_EQ(body_of(link_status(c, pair.code, pair.secret)).value("token", ""), token);

  const auto good = feed(c, "Bearer " + token);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  expect_plausible_feed(json::parse(good->body));
  // No header, a wrong token, one character too many, one too few, no scheme, and the wrong
  // scheme.
  for (const std::string& bad : {std::string{}, std::string{"Bearer wrong"}, "Bearer " + token + "x",
                                 "Bearer " + token.substr(1), token, "Basic " + token}) {
    const auto r = feed(c, bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << bad;
  }

  // Every pairing gets its own code, secrets and token.
  const Pair second = start_link(c);
  EXPECT_NE(second.code, pair.code);
  EXPECT_NE(second.secret, pair.secret);
  EXPECT_NE(second.approval, pair.approval);
  // Polls are counted for each code, so the second pairing waits through its own two. The bodies
  // are dropped; body_of only makes a failed request throw.
  for (int poll = 0; poll < 2; ++poll) body_of(link_status(c, second.code, second.secret));
  const std::string second_token =
      body_of(link_status(c, second.code, second.secret)).at("token").get<std::string>();
  EXPECT_NE(second_token, token);

  // Revoking ends every token, and the linked code cannot hand one out again.
  const auto revoke = c.Post("/dev/revoke", "", "application/json");
  ASSERT_TRUE(revoke);
  EXPECT_EQ(revoke->status, 200);
  for (const std::string& t : {token, second_token}) EXPECT_EQ(feed(c, "Bearer " + t)->status, 401);
  // The secret is still the right one, so the answer is "expired" and not the 403 of a wrong
  // secret.
  EXPECT_EQ(body_of(link_status(c, pair.code, pair.secret)), json({{"error", "expired"}}));

  // The log is read from the ended process, so it holds everything the requests above caused.
  const RunResult end = service.stop();
  EXPECT_EQ(end.status, 0) << end.err;
  for (const char* line : {"POST /api/overlay/link/start 200", "GET /api/overlay/link/status 403",
                           "GET /api/overlay/me 200", "GET /api/overlay/me 401", "POST /dev/revoke 200"}) {
    EXPECT_NE(end.err.find(line), std::string::npos) << line << "\n" << end.err;
  }
  // The log never shows a token or secret, not even its beginning.
  for (const std::string& secret : {token, second_token, pair.secret, pair.approval, second.secret}) {
    EXPECT_EQ(end.err.find(secret.substr(0, 8)), std::string::npos) << end.err;
  }
}

TEST(DevService, ApprovalPageImmediateApprovalAndExpiry) {
  {
    // Polls alone would take long here: the approval page decides.
    DevService service({"--approve-after", "1000"});
    auto c = service.client();
    const Pair pair = start_link(c);
    // The link secret in place of the approval secret: whoever polls must not be able to approve
    // the pairing with what it already holds. The poll below shows that the refused visit changed
    // nothing.
    const auto wrong = c.Get("/account/overlay", httplib::Params{{"code", pair.code}, {"approval", pair.secret}},
                             httplib::Headers{});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_EQ(body_of(link_status(c, pair.code, pair.secret)).value("status", ""), "pending");

    const auto page = c.Get("/account/overlay",
                            httplib::Params{{"code", pair.code}, {"approval", pair.approval}}, httplib::Headers{});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->get_header_value("Content-Type").starts_with("text/html"));
    EXPECT_NE(page->body.find(pair.code), std::string::npos);
    EXPECT_EQ(page->body.find(pair.approval), std::string::npos);
    // Only the second valid poll of a thousand, so the link can come from nothing but the page
    // visit.
    EXPECT_EQ(body_of(link_status(c, pair.code, pair.secret)).value("status", ""), "linked");

    // A code this service never issued can no longer complete.
    EXPECT_EQ(body_of(link_status(c, "NOPE-0000", pair.secret)), json({{"error", "expired"}}));
    const RunResult end = service.stop();
    EXPECT_NE(end.err.find("GET /account/overlay 200"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find(pair.approval.substr(0, 8)), std::string::npos) << end.err;
  }
  {
    DevService service({"--approve-now"});
    auto c = service.client();
    const Pair pair = start_link(c);
    const json first = body_of(link_status(c, pair.code, pair.secret));
    EXPECT_EQ(first.value("status", ""), "linked");
    EXPECT_EQ(feed(c, "Bearer " + first.value("token", ""))->status, 200);
  }
  {
    // With a lifetime of 0 the code is expired at once, and expiry must win over immediate
    // approval, both for the poll and for the page.
    DevService service({"--expires-in", "0", "--approve-now", "--quiet"});
    auto c = service.client();
    const Pair pair = start_link(c, 0);
    const auto r = link_status(c, pair.code, pair.secret);
    EXPECT_EQ(body_of(r), json({{"error", "expired"}}));
    EXPECT_EQ(r->status, 200);  // the overlay ignores failed polls, so "expired" comes as a success
    const auto page = c.Get("/account/overlay",
                            httplib::Params{{"code", pair.code}, {"approval", pair.approval}}, httplib::Headers{});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 410);
    EXPECT_EQ(service.stop().err, "");  // --quiet
  }
}

TEST(DevService, FeedDinoWalksSmoothlyInsideTheWorld) {
  DevService service({"--token", "dev-token-1", "--quiet"});
  auto c = service.client();
  const auto position = [](const json& d) {
    return std::array{d.at("x").get<double>(), d.at("y").get<double>(), d.at("z").get<double>()};
  };
  json first;
  auto first_sent = std::chrono::steady_clock::now();
  json previous;
  auto previous_sent = first_sent;
  bool moved = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The first round only stores a feed to compare with, so at least two are needed. The loop ends
  // as soon as the position differs from the first one; the deadline only bounds a dinosaur that
  // stands still.
  while (!moved && std::chrono::steady_clock::now() < deadline) {
    // Taken before the request, so that the time measured from it in the next round is never
    // shorter than the time between the two positions.
    const auto sent = std::chrono::steady_clock::now();
    const auto r = feed(c, "Bearer dev-token-1");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const json f = json::parse(r->body);
    expect_plausible_feed(f);
    const auto me = position(f.at("me"));
    const auto mate = position(f.at("party")[0]);
    EXPECT_LT(std::hypot(me[0] - mate[0], me[1] - mate[1]), 10000.0) << "party member within 100 m";
    if (!previous.is_null()) {
      // Smooth: no faster than a running dinosaur (9 m/s) over the time between the requests.
      const auto was = position(previous.at("me"));
      // Runs from before the previous request to after this answer, so a slow service widens the
      // limit instead of breaking it. With 20 ms between them the dinosaur may move 900 * 0.02 +
      // 0.01 = 18.01 cm.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - previous_sent).count();
      EXPECT_LE(std::hypot(me[0] - was[0], me[1] - was[1], me[2] - was[2]), 900.0 * seconds + 0.01);
      moved = position(first.at("me")) != me;
    } else {
      first = f;
      first_sent = sent;
    }
    previous = f;
    previous_sent = sent;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(moved) << "the dinosaur did not move";
}

// A brisk evening: the world's clock runs fast and players of many scripts
// join and leave the party; the log tells each join and leave as this one
// client saw them.
TEST(DevService, PaceAndPartyChurnWithNamesInManyScripts) {
  DevService service({"--token", "t", "--names", "world", "--pace", "1000", "--party-churn", "60"});
  auto c = service.client();
  // Holds each different set of members once, so its size counts distinct parties and not the
  // number of changes.
  std::set<std::set<std::string>> parties;
  std::set<std::string> scripts;
  std::set<std::string> previous;
  std::size_t joins = 0, leaves = 0;
  json first;
  auto first_at = std::chrono::steady_clock::now();
  auto last_at = first_at;
  double last_ts = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Stops once four different parties and all six scripts were seen; otherwise the deadline ends
  // it and the checks below tell which was lacking.
  while (std::chrono::steady_clock::now() < deadline && (parties.size() < 4 || scripts.size() < 6)) {
    const auto sent = std::chrono::steady_clock::now();
    const auto r = feed(c, "Bearer t");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const json f = json::parse(r->body);
    if (first.is_null()) {
      first = f;
      first_at = std::chrono::steady_clock::now();  // the first answer was made before this
    }
    last_ts = f.at("ts").get<double>();
    last_at = sent;
    std::set<std::string> party;
    for (const auto& member : f.at("party")) {
      expect_live_dino(member);
      party.insert(member.at("steam_id").get<std::string>());
      for (const auto& script : scripts_of(member.at("name").get<std::string>())) scripts.insert(script);
    }
    EXPECT_LE(party.size(), 10u);
    // Adds 1 for each member who was not in the previous answer. The previous set starts empty, so
    // the members of the first answer count as joins too.
    for (const auto& id : party) joins += !previous.contains(id);
    for (const auto& id : previous) leaves += !party.contains(id);
    // Only after both counts, which compare the old party with the new one.
    previous = party;
    parties.insert(party);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(parties.size(), 4u) << "the party hardly changed";
  EXPECT_EQ(scripts, (std::set<std::string>{"Arabic", "CJK", "Cyrillic", "Greek", "Hebrew", "Latin"}));
  // A thousand world seconds to the second (a feed's "ts" is whole seconds).
  // The first answer was made before first_at and the last after last_at, so
  // however slowly the service answers, at least this much time passed
  // between the two.
  const double real = std::chrono::duration<double>(last_at - first_at).count();
  // Half a real second must bring at least 1000 * 0.5 - 1 = 499 world seconds; the 1 allows for
  // the fraction cut from "ts".
  EXPECT_GE(last_ts - first.at("ts").get<double>(), 1000.0 * real - 1.0);

  const RunResult end = service.stop();
  EXPECT_GT(joins, 0u);
  EXPECT_GT(leaves, 0u);
  // Exact equality works because this is the only client and the log tells what it saw. The line
  // end in the pattern keeps each match at the end of a log line.
  EXPECT_EQ(count(end.err, " joined the party\n"), joins) << end.err;
  EXPECT_EQ(count(end.err, " left the party\n"), leaves) << end.err;
}

// With a token file a restarted service still accepts the tokens it issued,
// until they are revoked.
TEST(DevService, TokenFileKeepsTokensOverARestartUntilRevoked) {
  TempDir dir;
  const std::string file = (dir.path / "tokens").string();
  std::string token;
  {
    DevService service({"--approve-now", "--token-file", file, "--quiet"});
    auto c = service.client();
    const Pair pair = start_link(c);
    token = body_of(link_status(c, pair.code, pair.secret)).at("token").get<std::string>();
    EXPECT_EQ(feed(c, "Bearer " + token)->status, 200);
    // Stopped before the file is examined and before the next service opens it.
    EXPECT_EQ(service.stop().status, 0);
  }
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    // Without --quiet, as the log is read below, and without --approve-now: the token can only
    // come from the file.
    DevService service({"--token-file", file});
    auto c = service.client();
    EXPECT_EQ(feed(c, "Bearer " + token)->status, 200);
    EXPECT_EQ(feed(c, "Bearer " + token + "x")->status, 401);
    ASSERT_EQ(c.Post("/dev/revoke", "", "application/json")->status, 200);
    EXPECT_EQ(feed(c, "Bearer " + token)->status, 401);
    const RunResult end = service.stop();
    EXPECT_NE(end.err.find("1 token(s) kept from an earlier run accepted"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find(token.substr(0, 8)), std::string::npos) << end.err;
  }
  {
    // A third run shows that the revocation reached the file and not just the memory of the second
    // run.
    DevService service({"--token-file", file, "--quiet"});
    auto c = service.client();
    EXPECT_EQ(feed(c, "Bearer " + token)->status, 401);
  }
}

TEST(DevService, ManifestRevocationAfterUseHostCheckAndCommandLine) {
  {
    DevService service({"--token", "t0", "--revoke-after", "2", "--version", "0.4.1", "--quiet"});
    auto c = service.client();
    const json manifest = body_of(c.Get("/api/overlay/releases/stable.json"));
    EXPECT_EQ(manifest.at("version"), "0.4.1");
    EXPECT_TRUE(manifest.at("linux_installer_filename").is_string());
    std::vector<int> statuses;
    // Four feed requests with a limit of two: the first two are served and the token is refused
    // from then on. The manifest request before them did not use up one.
    for (int i = 0; i < 4; ++i) statuses.push_back(feed(c, "Bearer t0")->status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 401, 401}));

    // A page on some other host name that resolves here gets nothing.
    const auto rebound = c.Get("/api/overlay/releases/stable.json", httplib::Headers{{"Host", "evil.example"}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
  }
  {
    DevService service({"--quiet"});
    auto c = service.client();
    EXPECT_EQ(body_of(c.Get("/api/overlay/releases/stable.json")).at("version"), "0.3.0");
  }

  // Run directly and not through DevService, because these command lines make the program end by
  // itself instead of serving.
  RunOptions help;
  help.program = devservice_program();
  help.args = {"--help"};
  const RunResult usage = run_binary(help);
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(usage.out.starts_with("tarnwick-devservice [--port N]")) << usage.out;

  // Each row is a command line and the complete first line of its error, without the program's
  // name.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"--bogus"}, "unknown argument: --bogus"},
      {{"--port", "70000"}, "--port must be a number from 0 to 65535"},
      {{"--approve-after"}, "--approve-after requires a value"},
      {{"--approve-after", "-1"}, "--approve-after must be a whole number"},
      {{"--token", "a b"}, "--token must be printable ASCII without spaces"},
      {{"--pace", "0"}, "--pace must be a whole number from 1 to 1000"},
      {{"--party-churn", "soon"}, "--party-churn must be a whole number of seconds up to 86400"},
      {{"--token-file", ""}, "--token-file must not be empty"},
  };
  for (const auto& [args, message] : bad) {
    RunOptions o;
    o.program = devservice_program();
    o.args = args;
    const RunResult r = run_binary(o);
    EXPECT_EQ(r.status, 2) << message;
    // The line end belongs to the comparison, so the message has to match in full, while more text
    // may follow it.
    EXPECT_TRUE(r.err.starts_with("tarnwick-devservice: " + message + "\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
