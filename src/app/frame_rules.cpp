/*
 * Answers the frame loop's yes-or-no questions from the arguments alone: no function here reads a
 * clock or keeps anything between calls. The caller passes the time in, so decisions taken with
 * one time agree with each other. Results are requests or flags, and applying them is left to the
 * caller.
 */
#include "app/frame_rules.hpp"

#include <fmt/format.h>

using namespace std::chrono_literals;

bool auto_close_due(Clock::time_point started_at, std::optional<Millis> auto_close,
                    Clock::time_point now) {
  if (!auto_close) return false;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_at);
  // A start later than now must stop here: cast to unsigned, -1 ms would become a huge number and
  // close the window at once.
  if (elapsed.count() < 0) return false;
  return static_cast<std::uint64_t>(elapsed.count()) >= auto_close->count();
}

ModeRequests mode_requests(const KeyBindings& keys, std::span<const KeyCombo> window_keys,
                           std::span<const HotkeyEvent> events) {
  ModeRequests requests;
  // A modifier neither combination uses does not tell them apart: held by
  // chance (Ctrl, say), it must not swallow the key.
  const std::uint8_t used = keys.toggle.modifiers | keys.interact.modifiers;
  // Masking with used loses nothing of a binding, since both bindings' modifiers are in it. With
  // F1 and Shift+F1, Ctrl+F1 masks to no modifier and matches only F1.
  const auto pressed = [used](const KeyCombo& combo, const KeyCombo& binding) {
    return combo.keysym == binding.keysym && (combo.modifiers & used) == binding.modifiers;
  };
  for (const KeyCombo& combo : window_keys) {
    if (pressed(combo, keys.toggle)) requests.panels = true;
    if (pressed(combo, keys.interact)) requests.interact = true;
  }
  for (const HotkeyEvent& event : events) {
    if (!event.pressed) continue;
    (event.action == HotkeyAction::toggle ? requests.panels : requests.interact) = true;
  }
  return requests;
}

std::optional<std::string> rebind_refusal(const KeyBindings& keys, HotkeyAction action, KeyCombo combo) {
  const bool toggle = action == HotkeyAction::toggle;
  // Only the other action's combination is compared, so setting an action to the key it already
  // has is accepted.
  if (combo == (toggle ? keys.interact : keys.toggle)) {
    return fmt::format("{} is already the {} key", format_key_combo(combo),
                       toggle ? "interact mode" : "show/hide");
  }
  return std::nullopt;
}

bool key_capture_expired(Clock::time_point started, Clock::time_point now) { return now - started >= 10s; }

bool is_suspended(bool focused, std::optional<Clock::time_point> focus_seen_at,
                  Clock::time_point started_at, Clock::time_point now) {
  if (focused || (focus_seen_at && now - *focus_seen_at < 1500ms)) return false;
  return now - started_at >= 4s;
}

// A null feed counts as one without admin rights, currency or error. The error line does not
// depend on the connection state, and map keeps its default of true.
WindowsShown windows_shown(const ConnectionState& connection, const Feed* feed) {
  WindowsShown shown;
  const bool feed_state = shows_feed(connection);
  shown.my_dino = !feed_state || (feed && feed->is_admin);
  shown.storage = feed_state;
  shown.currency_badge = feed_state && feed && feed->currency.has_value();
  shown.error_line = feed && feed->error.has_value();
  return shown;
}

bool overlay_focused(bool game_or_overlay_active, bool interactive, bool pointer_inside) {
  return game_or_overlay_active || (interactive && pointer_inside);
}
