// The feed, the service's answer read every 2 s. A feed that reads is JSON, is
// copied intact, stays within the list and text limits, and written back out as JSON reads
// to the same records; a rejection names its line and column.
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "service/feed_reader.hpp"

namespace {

// Exactly the float's value; beyond float's range the reader gives infinity,
// which 1e39 reads back as.
std::string number(float value) {
  if (std::isinf(value)) return value > 0 ? "1e39" : "-1e39";
  // Widening to double is exact, and fmt prints the shortest digits that give that double back:
  // 0.1f becomes 0.10000000149011612, which reads as 0.1f again.
  return fmt::format("{}", static_cast<double>(value));
}

// Appends one `"key":value` pair to an object still being written. An unset value leaves its key
// out altogether, so that it reads back as unset. `out` must already hold the opening brace, since
// its last character decides whether a comma is due.
template <class T>
void member(std::string& out, const char* key, const std::optional<T>& value) {
  if (!value) return;
  if (out.back() != '{') out += ',';
  out += fmt::format("\"{}\":", key);
  // Strings go through the JSON writer for quoting and escaping, floats through number() for
  // infinity; other types print as fmt writes them.
  if constexpr (std::is_same_v<T, std::string>) out += json_string(*value);
  else if constexpr (std::is_same_v<T, float>) out += number(*value);
  else if constexpr (std::is_same_v<T, double>) out += fmt::format("{}", *value);
  else out += fmt::format("{}", *value);
}

std::string dino_text(const Dino& d) {
  std::string out = "{";
  member(out, "name", d.name);
  member(out, "steam_id", d.steam_id);
  member(out, "cls", d.cls);
  member(out, "gender", d.gender);
  member(out, "growth", d.growth);
  member(out, "health", d.health);
  member(out, "stamina", d.stamina);
  member(out, "hunger", d.hunger);
  member(out, "thirst", d.thirst);
  member(out, "x", d.x);
  member(out, "y", d.y);
  member(out, "z", d.z);
  return out + "}";
}

std::string vault_dino_text(const VaultDino& v) {
  std::string out = "{";
  member(out, "slot", v.slot);
  member(out, "state", v.state);
  member(out, "species", v.species);
  member(out, "growth", v.growth);
  member(out, "sex", v.sex);
  member(out, "mutation_count", v.mutation_count);
  return out + "}";
}

// Writes a feed back as JSON for the second read. `ok`, `is_admin` and `party` are written in
// every case, an empty party as `[]`; the optional parts appear only when set, so the reread
// record can equal the first one field by field.
std::string feed_text(const Feed& f) {
  std::string out = fmt::format("{{\"ok\":{},\"is_admin\":{}", f.ok, f.is_admin);
  if (f.error) out += ",\"error\":" + json_string(*f.error);
  if (f.me) out += ",\"me\":" + dino_text(*f.me);
  // Starts with a comma without a check because `ok` and `is_admin` always come before it.
  out += ",\"party\":[";
  for (std::size_t i = 0; i < f.party.size(); ++i) out += (i ? "," : "") + dino_text(f.party[i]);
  out += "]";
  if (f.currency) {
    std::string c = "{";
    member(c, "symbol", f.currency->symbol);
    member(c, "name", f.currency->name);
    member(c, "code", f.currency->code);
    member(c, "balance", f.currency->balance);
    out += ",\"currency\":" + c + "}";
  }
  if (f.dinosaurs) {
    out += ",\"dinosaurs\":{\"slots\":[";
    for (std::size_t i = 0; i < f.dinosaurs->slots.size(); ++i) {
      out += (i ? "," : "") + vault_dino_text(f.dinosaurs->slots[i]);
    }
    out += "]";
    // The active dinosaur is written inside `dinosaurs`, beside the slots, so it can only appear
    // when that object does.
    if (f.dinosaurs->active) out += ",\"active\":" + vault_dino_text(*f.dinosaurs->active);
    out += "}";
  }
  return out + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const auto feed = read_feed(text);
  if (!feed) {
    check_fault_text(text, feed.error());
    return 0;
  }
  check_is_json(text);
  // The copy is compared while the original is still alive, so a member that did not copy its
  // value shows up as a difference.
  const Feed copy = *feed;
  FUZZ_CHECK(copy == *feed);
  FUZZ_CHECK(feed->party.size() <= feed_limits::party_members);
  FUZZ_CHECK(!feed->dinosaurs || feed->dinosaurs->slots.size() <= feed_limits::vault_slots);
  FUZZ_CHECK(!feed->error || feed->error->size() <= feed_limits::error_bytes);
  FUZZ_CHECK(!feed->me || !feed->me->name || feed->me->name->size() <= feed_limits::name_bytes);
  std::string again;
  // The JSON writer throws on ill-formed UTF-8, so an exception here means the reader let such a
  // string through. The negated literal below is always false, which makes the check fail and puts
  // its text in the message.
  try {
    again = feed_text(*feed);
  } catch (const nlohmann::json::exception&) {
    FUZZ_CHECK(!"a feed that reads can be written out");
  }
  const auto reread = read_feed(again);
  // Prints the rewritten text and the reader's complaint before the check aborts, as the fuzzer's
  // saved input holds only the original bytes.
  if (!reread) std::fprintf(stderr, "%s\n%s\n", again.c_str(), reread.error().c_str());
  FUZZ_CHECK(reread.has_value());
  // Compares whole records, so a field the reader fills but feed_text leaves out would fail here.
  // A new feed field has to be added to the writer too.
  FUZZ_CHECK(*reread == *feed);
  return 0;
}
