#pragma once
// Global hotkeys: key combinations grabbed on the root window, delivered from
// a thread of their own through a queue the frame drains without blocking.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/wake.hpp"

struct HotkeyService;  // lives until the process ends

enum class HotkeyCombo { F1, ShiftF1 };

struct HotkeyEvent {
  HotkeyCombo combo = HotkeyCombo::F1;
  bool pressed = false;  // false: a release
  bool operator==(const HotkeyEvent&) const = default;
};

// The identifier a combination's registration always gets (for diagnostics).
std::uint32_t hotkey_id(HotkeyCombo combo);

// Grabs on the display named (empty: DISPLAY), where the game gets its keys.
std::expected<HotkeyService*, std::string> create_hotkey_service(const std::string& display = {});

// Called from the service's thread after an event was queued; returns once
// that thread is not inside the wake it replaced (base/wake.hpp).
void set_hotkey_wake(HotkeyService& service, Wake wake);

// For a window on a session without X11 (Wayland only): a service that grabs
// nothing and delivers no events; every registration fails and says why.
HotkeyService* create_hotkey_service_without_x11();

// Grabs the combination; the error text says why it could not.
std::expected<std::uint32_t, std::string> register_hotkey(HotkeyService& service, HotkeyCombo combo);

// Moves every waiting event into out, without waiting.
void drain_hotkey_events(HotkeyService& service, std::vector<HotkeyEvent>& out);
