#pragma once
// Global hotkeys: key combinations grabbed on the root window, delivered from
// a thread of their own through a queue the frame drains without blocking.
// Each of the two actions holds one combination at a time; a new one is
// grabbed before the old one is let go, so a refused change keeps the old.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/wake.hpp"
#include "platform_linux/key_combo.hpp"

struct HotkeyService;  // lives until the process ends

enum class HotkeyAction { toggle, interact };

struct HotkeyEvent {
  HotkeyAction action = HotkeyAction::toggle;
  bool pressed = false;  // false: a release
  bool operator==(const HotkeyEvent&) const = default;
};

// The identifier an action's registration always gets (for diagnostics).
std::uint32_t hotkey_id(HotkeyAction action);

// Grabs on the display named (empty: DISPLAY), where the game gets its keys.
std::expected<HotkeyService*, std::string> create_hotkey_service(const std::string& display = {});

// Called from the service's thread after an event was queued; returns once
// that thread is not inside the wake it replaced (base/wake.hpp).
void set_hotkey_wake(HotkeyService& service, Wake wake);

// For a window on a session without X11 (Wayland only): a service that grabs
// nothing and delivers no events; every registration fails and says why.
HotkeyService* create_hotkey_service_without_x11();

// Grabs the combination for the action and then lets the action's earlier
// one go; the error text says why it could not (the earlier one then stays).
std::expected<std::uint32_t, std::string> register_hotkey(HotkeyService& service, HotkeyAction action,
                                                          KeyCombo combo);

// Moves every waiting event into out, without waiting.
void drain_hotkey_events(HotkeyService& service, std::vector<HotkeyEvent>& out);

// The next combination the player presses, wherever the focus is: the whole
// keyboard is grabbed until a key that is not a modifier goes down (Escape
// alone cancels) or stop_key_capture. Fails when another program holds the
// keyboard, or on a session without X11.
std::expected<void, std::string> start_key_capture(HotkeyService& service);
void stop_key_capture(HotkeyService& service);

struct CapturedKeys {
  std::optional<KeyCombo> combo;  // nothing: cancelled with Escape
};
// What the capture caught, once; nothing while it still waits (or none runs).
std::optional<CapturedKeys> take_captured_keys(HotkeyService& service);
