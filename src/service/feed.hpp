#pragma once
// The feed records: what the service reports about the player. Read from JSON
// only (feed_reader.hpp), within the limits the reader sets; the frame shares
// the published feed, never copies it. Keys nothing here reads (the service
// also sends "server") are skipped by the reader.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Dino {
  std::optional<std::string> name;
  std::optional<std::string> steam_id;
  std::optional<std::string> cls;
  std::optional<std::string> gender;
  std::optional<float> growth;
  std::optional<float> health;
  std::optional<float> stamina;
  std::optional<float> hunger;
  std::optional<float> thirst;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  bool operator==(const Dino&) const = default;
};

struct VaultDino {
  std::optional<std::uint32_t> slot;
  std::optional<std::string> state;
  std::optional<std::string> species;
  std::optional<float> growth;
  std::optional<std::string> sex;
  std::optional<std::uint32_t> mutation_count;
  bool operator==(const VaultDino&) const = default;
};

struct Vault {
  std::optional<VaultDino> active;
  std::vector<VaultDino> slots;
  bool operator==(const Vault&) const = default;
};

struct Currency {
  std::optional<std::string> symbol;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<double> balance;
  bool operator==(const Currency&) const = default;
};

struct Feed {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<Dino> me;
  std::vector<Dino> party;
  bool is_admin = false;
  std::optional<Currency> currency;
  std::optional<Vault> dinosaurs;
  bool operator==(const Feed&) const = default;
};
