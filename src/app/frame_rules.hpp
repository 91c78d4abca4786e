#pragma once
// The frame's decisions as pure functions of the App's fields and a time, so
// they are tested without a window; the frame loop only applies them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/key_settings.hpp"
#include "app/launch.hpp"
#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "platform_linux/hotkeys.hpp"
#include "service/connection_state.hpp"
#include "service/feed.hpp"


// The window closes itself once auto_close has passed since creation.
bool auto_close_due(Clock::time_point started_at, std::optional<Millis> auto_close,
                    Clock::time_point now);

struct ModeRequests {
  bool panels = false;    // flip panels_visible
  bool interact = false;  // flip interactive
};

// The combinations pressed in the window and the global hotkey events of
// this frame; releases are ignored, and several requests of one kind flip
// the flag once. A window key ignores the modifiers neither combination
// uses: with F1 and Shift+F1, Ctrl+F1 is F1 and Ctrl+Shift+F1 is Shift+F1.
ModeRequests mode_requests(const KeyBindings& keys, std::span<const KeyCombo> window_keys,
                           std::span<const HotkeyEvent> events);

// Why a new combination for the action is refused (the other action has
// it), or nothing.
std::optional<std::string> rebind_refusal(const KeyBindings& keys, HotkeyAction action, KeyCombo combo);

// A wait for the player's keys ends on its own after 10 s: the keyboard is
// grabbed meanwhile.
bool key_capture_expired(Clock::time_point started, Clock::time_point now);

// Whether the overlay counts as active this frame. It is unmanaged, so no
// window manager ever makes it the active window: in interact mode the pointer
// over it stands for the focus, as the player is working the overlay.
bool overlay_focused(bool game_or_overlay_active, bool interactive, bool pointer_inside);

// Windows hide once neither the game nor the overlay has been active for
// 1.5 s, but never in the first 4 s after start. focus_seen_at already
// includes this frame's focus.
bool is_suspended(bool focused, std::optional<Clock::time_point> focus_seen_at,
                  Clock::time_point started_at, Clock::time_point now);

struct WindowsShown {
  bool my_dino = false;
  bool storage = false;
  bool map = true;
  bool currency_badge = false;
  bool error_line = false;
};

// Which windows and floating areas a snapshot shows (quit button aside).
WindowsShown windows_shown(const ConnectionState& connection, const Feed* feed);
