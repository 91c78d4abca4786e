#pragma once
// Reading any JSON value as nlohmann::json, with the strict reader's rules.
// Apart from this header the records are read without the JSON library's
// headers, so only the readers that keep a value as read pay for them.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/json_reader.hpp"

namespace json_read {

// Any value, kept as read (a repeated key keeps its last value).
template <>
struct ReadAs<nlohmann::json> {
  static bool open(Reader& reader, nlohmann::json& out, Event& event);
};

}  // namespace json_read

// Any JSON value (the release manifest). Repeated keys are allowed here; the
// last one wins.
std::expected<nlohmann::json, std::string> read_json_value(std::string_view text);
