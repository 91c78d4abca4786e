#pragma once
// A change of an action's keys from the "Keys" window, as pure steps on the
// window's state: "Change" starts a wait for the player's keys, each frame
// looks at what the wait caught, and how trying the new keys went is noted
// beside the action. The steps change only the KeysEntry; what must happen
// outside it (the keyboard grab taken or let go, the new keys grabbed, put
// in force and written to overlay-keys.ini) comes back as a KeyChange, which
// the frame carries out after drawing (carry_out_frame in app.cpp).
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/key_settings.hpp"
#include "base/clock.hpp"
#include "panels/keys_panel.hpp"
#include "platform_linux/hotkeys.hpp"

// The "Keys" window and a change in progress.
struct KeysEntry {
  bool open = false;
  std::optional<HotkeyAction> capturing;  // waiting for the player's keys for this action
  Clock::time_point capture_started;
  std::array<std::string, 2> notes;       // per action: the last change's outcome
  std::array<bool, 2> note_is_error{};
};

// The keys of an action, in the bindings.
KeyCombo& keys_of(KeyBindings& keys, HotkeyAction action);

// The action's row in the "Keys" window and in KeysEntry's notes.
std::size_t row_of(HotkeyAction action);

// New keys for an action: to be grabbed, put in force and saved.
struct Rebinding {
  HotkeyAction action = HotkeyAction::toggle;
  KeyCombo combo;
  bool operator==(const Rebinding&) const = default;
};

// What the frame must do for the change outside the entry, in this order.
struct KeyChange {
  bool stop_waiting = false;                  // let the keyboard grab go
  std::optional<Rebinding> rebind;            // try these keys
  std::optional<HotkeyAction> start_waiting;  // grab the keyboard for this action's new keys
  bool operator==(const KeyChange&) const = default;
};

// Both changes of one frame: the first's, then the second's.
KeyChange followed_by(const KeyChange& first, const KeyChange& second);

// Without global hotkeys the wait reads the keys pressed in the window: the
// first combination that is more than a modifier; Escape cancels.
std::optional<CapturedKeys> keys_caught_in_window(std::span<const KeyCombo> window_keys);

// Each frame: what the wait caught (nothing: none yet). Keys the other action
// has are refused where they were pressed; the wait ends unchanged on
// Escape, after 10 s, or once interact mode or the window was left.
KeyChange follow_wait(KeysEntry& entry, const KeyBindings& keys, const std::optional<CapturedKeys>& caught,
                      bool interactive, Clock::time_point now);

// The "Keys" window's requests of this frame: "Change" starts a wait (ending
// the one before), "Cancel" and closing the window end it unchanged.
KeyChange answer_keys_window(KeysEntry& entry, const KeysPanelRequests& requests, Clock::time_point now);

// The keyboard could not be grabbed for the wait: it ends, and why is noted.
void note_wait_refused(KeysEntry& entry, HotkeyAction action, std::string_view error);

// How trying new keys went: in force and saved, refused by the X server (the
// old keys stay in force), or in force for this run only.
enum class Rebound { saved, not_grabbed, not_saved };
struct RebindOutcome {
  Rebound result = Rebound::saved;
  std::string error;  // the X server's or the file's, unless saved
};
void note_rebinding(KeysEntry& entry, const Rebinding& rebinding, const RebindOutcome& outcome);
