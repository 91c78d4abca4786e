#include "platform_linux/hotkeys.hpp"

// Placeholder until the global hotkey service lands: nothing is grabbed.
struct HotkeyService {};

std::uint32_t hotkey_id(HotkeyCombo combo) { return combo == HotkeyCombo::F1 ? 1u : 2u; }

std::expected<HotkeyService*, std::string> create_hotkey_service(void (*)()) {
  return new HotkeyService{};
}

std::expected<std::uint32_t, std::string> register_hotkey(HotkeyService&, HotkeyCombo) {
  return std::unexpected(std::string("global hotkeys are not available yet"));
}

void drain_hotkey_events(HotkeyService&, std::vector<HotkeyEvent>&) {}
