/*
 * Maps the feed's JSON keys onto the feed records through one table per record type. The tables
 * nest as the records do: Feed leads to Dino, Currency and Vault, and Vault to VaultDino. The
 * shared JSON reader fills the members from them or stops at the first fault. Every text and list
 * entry carries a limit from feed_limits; a new one needs its own to keep the records bounded.
 */
#include "service/feed_reader.hpp"

#include "service/json_reader.hpp"

namespace json_read {

template <>
struct Record<Dino> {
  static constexpr std::array fields{
      field<&Dino::name>("name").at_most(feed_limits::name_bytes),
      field<&Dino::steam_id>("steam_id").at_most(feed_limits::word_bytes),
      field<&Dino::cls>("cls").at_most(feed_limits::word_bytes),
      field<&Dino::gender>("gender").at_most(feed_limits::word_bytes),
      field<&Dino::growth>("growth"),   field<&Dino::health>("health"),
      field<&Dino::stamina>("stamina"), field<&Dino::hunger>("hunger"),
      field<&Dino::thirst>("thirst"),   field<&Dino::x>("x"),
      field<&Dino::y>("y"),             field<&Dino::z>("z"),
  };
};

template <>
struct Record<VaultDino> {
  // A -1, 1.5 or 4294967296 in slot or mutation_count fails the whole feed, not just the field.
  static constexpr std::array fields{
      field<&VaultDino::slot>("slot"),
      field<&VaultDino::state>("state").at_most(feed_limits::word_bytes),
      field<&VaultDino::species>("species").at_most(feed_limits::word_bytes),
      field<&VaultDino::growth>("growth"),
      field<&VaultDino::sex>("sex").at_most(feed_limits::word_bytes),
      field<&VaultDino::mutation_count>("mutation_count"),
  };
};

template <>
struct Record<Vault> {
  // at_most counts elements on a list, but bytes on a text.
  static constexpr std::array fields{
      field<&Vault::active>("active"),
      field<&Vault::slots>("slots").at_most(feed_limits::vault_slots),
  };
};

template <>
struct Record<Currency> {
  // The balance stays a double: a float would turn 16777217 into 16777216.
  static constexpr std::array fields{
      field<&Currency::symbol>("symbol").at_most(feed_limits::word_bytes),
      field<&Currency::name>("name").at_most(feed_limits::word_bytes),
      field<&Currency::code>("code").at_most(feed_limits::word_bytes),
      field<&Currency::balance>("balance"),
  };
};

template <>
struct Record<Feed> {
  static constexpr std::array fields{
      field<&Feed::ok>("ok"),
      field<&Feed::error>("error").at_most(feed_limits::error_bytes),
      field<&Feed::me>("me"),
      field<&Feed::party>("party").at_most(feed_limits::party_members),
      field<&Feed::is_admin>("is_admin"),
      field<&Feed::currency>("currency"), field<&Feed::dinosaurs>("dinosaurs"),
  };
};

}  // namespace json_read

// A feed whose "ok" is false still reads successfully; callers check that member themselves.
std::expected<Feed, std::string> read_feed(std::string_view text) {
  return json_read::read_document<Feed>(text);
}
