#include "service/feed_reader.hpp"

#include "service/json_reader.hpp"

namespace json_read {

template <>
struct Record<Dino> {
  static constexpr std::array fields{
      field<&Dino::name>("name"),       field<&Dino::steam_id>("steam_id"),
      field<&Dino::cls>("cls"),         field<&Dino::gender>("gender"),
      field<&Dino::growth>("growth"),   field<&Dino::health>("health"),
      field<&Dino::stamina>("stamina"), field<&Dino::hunger>("hunger"),
      field<&Dino::thirst>("thirst"),   field<&Dino::x>("x"),
      field<&Dino::y>("y"),             field<&Dino::z>("z"),
  };
};

template <>
struct Record<VaultDino> {
  static constexpr std::array fields{
      field<&VaultDino::slot>("slot"),     field<&VaultDino::state>("state"),
      field<&VaultDino::species>("species"), field<&VaultDino::growth>("growth"),
      field<&VaultDino::sex>("sex"),       field<&VaultDino::mutation_count>("mutation_count"),
  };
};

template <>
struct Record<Vault> {
  static constexpr std::array fields{
      field<&Vault::active>("active"),
      field<&Vault::slots>("slots"),
  };
};

template <>
struct Record<Currency> {
  static constexpr std::array fields{
      field<&Currency::symbol>("symbol"),
      field<&Currency::name>("name"),
      field<&Currency::code>("code"),
      field<&Currency::balance>("balance"),
  };
};

template <>
struct Record<Feed> {
  static constexpr std::array fields{
      field<&Feed::ok>("ok"),           field<&Feed::error>("error"),
      field<&Feed::server>("server"),   field<&Feed::me>("me"),
      field<&Feed::party>("party"),     field<&Feed::is_admin>("is_admin"),
      field<&Feed::currency>("currency"), field<&Feed::dinosaurs>("dinosaurs"),
  };
};

}  // namespace json_read

std::expected<Feed, std::string> read_feed(std::string_view text) {
  return json_read::read_document<Feed>(text);
}
