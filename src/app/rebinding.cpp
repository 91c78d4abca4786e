/*
 * Takes a change of one action's keys from request to noted outcome, with KeysEntry as the shared
 * state. answer_keys_window sets capturing and the start time; follow_wait then runs until keys
 * are caught or the wait lapses, and clears capturing. A Rebinding it returns is not yet in force:
 * the result of trying it comes back through note_rebinding.
 */
#include "app/rebinding.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/frame_rules.hpp"

namespace {

constexpr KeyCombo escape{0xff1b, 0};

void note(KeysEntry& entry, HotkeyAction action, std::string text, bool error) {
  entry.notes[row_of(action)] = std::move(text);
  entry.note_is_error[row_of(action)] = error;
}

// The wait ends; true when there was one.
bool end_wait(KeysEntry& entry) { return std::exchange(entry.capturing, std::nullopt).has_value(); }

}  // namespace

// The reference points into keys, so writing through it changes the bindings themselves.
KeyCombo& keys_of(KeyBindings& keys, HotkeyAction action) {
  return action == HotkeyAction::toggle ? keys.toggle : keys.interact;
}

std::size_t row_of(HotkeyAction action) { return action == HotkeyAction::toggle ? 0 : 1; }

// Stops add up, while for the other two the second change wins if it has a value: a first with
// rebind and a second with stop_waiting and start_waiting give all three.
KeyChange followed_by(const KeyChange& first, const KeyChange& second) {
  return {.stop_waiting = first.stop_waiting || second.stop_waiting,
          .rebind = second.rebind ? second.rebind : first.rebind,
          .start_waiting = second.start_waiting ? second.start_waiting : first.start_waiting};
}

std::optional<CapturedKeys> keys_caught_in_window(std::span<const KeyCombo> window_keys) {
  for (const KeyCombo& combo : window_keys) {
    if (is_modifier_key(combo.keysym)) continue;
    return combo == escape ? CapturedKeys{} : CapturedKeys{combo};
  }
  return std::nullopt;
}

KeyChange follow_wait(KeysEntry& entry, const KeyBindings& keys, const std::optional<CapturedKeys>& caught,
                      bool interactive, Clock::time_point now) {
  if (!entry.capturing) return {};
  const HotkeyAction action = *entry.capturing;
  if (caught) {
    // The grab ended with the keys it caught.
    end_wait(entry);
    // No combo means the wait was cancelled. stop_waiting stays false here, as the grab is already
    // over.
    if (!caught->combo) {
      note(entry, action, "unchanged", false);
      return {};
    }
    if (auto refused = rebind_refusal(keys, action, *caught->combo)) {
      note(entry, action, *refused, true);
      return {};
    }
    return {.rebind = Rebinding{action, *caught->combo}};
  }
  // Reached only when nothing was caught, so keys that arrive in the same frame as the time limit
  // still count.
  if (key_capture_expired(entry.capture_started, now) || !interactive || !entry.open) {
    end_wait(entry);
    note(entry, action, "unchanged: no keys were pressed", false);
    return {.stop_waiting = true};
  }
  return {};
}

KeyChange answer_keys_window(KeysEntry& entry, const KeysPanelRequests& requests, Clock::time_point now) {
  KeyChange change;
  if (requests.cancel || requests.close) {
    // Noted before end_wait, which clears the action that the note belongs to.
    if (entry.capturing) note(entry, *entry.capturing, "unchanged", false);
    change.stop_waiting = end_wait(entry);
  }
  if (requests.close) entry.open = false;
  if (requests.change) {
    // Only ever sets stop_waiting to true: a plain assignment would lose the stop recorded above
    // when cancel and change come in one frame.
    if (end_wait(entry)) change.stop_waiting = true;
    const HotkeyAction action = *requests.change == 0 ? HotkeyAction::toggle : HotkeyAction::interact;
    entry.capturing = action;
    entry.capture_started = now;
    note(entry, action, "", false);
    change.start_waiting = action;
  }
  return change;
}

void note_wait_refused(KeysEntry& entry, HotkeyAction action, std::string_view error) {
  end_wait(entry);
  note(entry, action, fmt::format("cannot wait for keys: {}", error), true);
}

void note_rebinding(KeysEntry& entry, const Rebinding& rebinding, const RebindOutcome& outcome) {
  const std::string name = format_key_combo(rebinding.combo);
  const std::string& error = outcome.error;
  switch (outcome.result) {
    case Rebound::saved: note(entry, rebinding.action, fmt::format("now {}, saved", name), false); break;
    case Rebound::not_grabbed:
      note(entry, rebinding.action, fmt::format("{} cannot be used: {}", name, error), true);
      break;
    case Rebound::not_saved:
      note(entry, rebinding.action, fmt::format("{} in force for this run; not saved: {}", name, error), true);
      break;
  }
}
