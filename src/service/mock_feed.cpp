/*
 * Supplies a fixed feed for mock mode, in which the poller publishes it once and sends no request.
 * The text is a JSON template with the host name filled in, and it goes through read_feed like a
 * real response, so a change to the feed's format has to be matched in the template.
 */
#include "service/mock_feed.hpp"

#include <cstdlib>
#include <string_view>

#include "service/feed_reader.hpp"
#include "service/service_urls.hpp"

namespace {

// "@HOST@" stands for the service's host name, which contains nothing that
// JSON would need escaped.
constexpr std::string_view mock_template = R"json({
  "ok": true,
  "error": null,
  "ts": 0,
  "server": {
    "name": "The Tarnwick - Coming Soon - @HOST@",
    "map": "Gateway",
    "current": "5",
    "max": "120"
  },
  "is_admin": true,
  "currency": {
    "symbol": "¤",
    "name": "Ashen Tallies",
    "code": "ASH",
    "balance": 4820
  },
  "dinosaurs": {
    "active": {
      "state": "active",
      "species": "Herrerasaurus",
      "growth": 1.0,
      "sex": "Male",
      "mutation_count": 8
    },
    "slots": [
      {"slot": 1, "state": "stored", "species": "Dilophosaurus", "growth": 0.34, "sex": "Female", "mutation_count": 1},
      {"slot": 2, "state": "empty"},
      {"slot": 3, "state": "stored", "species": "Omniraptor", "growth": 0.25, "sex": "Male", "mutation_count": 0},
      {"slot": 4, "state": "empty"},
      {"slot": 5, "state": "empty"}
    ]
  },
  "me": {
    "name": "Quorvel",
    "steam_id": "76561198031415926",
    "cls": "Tyrannosaurus",
    "gender": "Male",
    "growth": 0.98,
    "health": 1.0,
    "stamina": 0.82,
    "hunger": 0.71,
    "thirst": 0.64,
    "x": -259410.479,
    "y": 25563.272,
    "z": 29595.226
  },
  "party": [
    {
      "name": "Velmora",
      "steam_id": "76561198027182818",
      "cls": "Tyrannosaurus",
      "gender": "Female",
      "growth": 0.91,
      "health": 0.95,
      "stamina": 0.7,
      "hunger": 0.5,
      "thirst": 0.45,
      "x": -259505.553,
      "y": 25488.113,
      "z": 29574.36
    }
  ]
}
)json";

}  // namespace

std::string mock_feed_text() {
  std::string text(mock_template);
  constexpr std::string_view marker = "@HOST@";
  // Replaces the first marker only, so the template must hold exactly one. Without any, find
  // returns npos and replace throws std::out_of_range.
  text.replace(text.find(marker), marker.size(), web_host());
  return text;
}

Feed mock_feed() {
  auto feed = read_feed(mock_feed_text());
  if (!feed) std::abort();  // a fixed text of the program; its test keeps it valid
  // The explicit move is needed because feed is a std::expected, not a Feed: returning *feed alone
  // would copy the value.
  return std::move(*feed);
}
