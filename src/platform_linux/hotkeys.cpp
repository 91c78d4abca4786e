#include "platform_linux/hotkeys.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <X11/keysym.h>
#include <fmt/format.h>
#include <xcb/xcb_keysyms.h>
// <xcb/xkb.h> has a struct member named "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "platform_linux/x11.hpp"

namespace {

constexpr std::uint8_t bad_access = 10;

std::vector<xcb_keycode_t> keycodes_of(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> out;
  XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
  for (const xcb_keycode_t* k = codes.get(); k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
    out.push_back(*k);
  }
  return out;
}

// The modifier bit NumLock is mapped to, 0 when it is not mapped.
std::uint16_t num_lock_mask(xcb_connection_t* c, const std::vector<xcb_keycode_t>& num_lock) {
  const auto mapping =
      await_reply(c, xcb_get_modifier_mapping(c), xcb_get_modifier_mapping_reply);
  if (!mapping) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int per_modifier = mapping->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < per_modifier; ++i) {
      const xcb_keycode_t code = codes[modifier * per_modifier + i];
      for (const xcb_keycode_t k : num_lock) {
        if (code != 0 && code == k) return static_cast<std::uint16_t>(1u << modifier);
      }
    }
  }
  return 0;
}

// Held keys do not send a release before every repeated press.
void detectable_auto_repeat(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  if (xkb == nullptr || !xkb->present) return;
  const auto used = await_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                xcb_xkb_use_extension_reply);
  if (!used || !used->supported) return;
  constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  std::free(xcb_xkb_per_client_flags_reply(
      c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
}

}  // namespace

// What an action holds on the X server: its keys and the modifier bits of the grab.
struct HotkeyGrab {
  std::vector<xcb_keycode_t> keycodes;
  std::uint16_t modifiers = 0;
};

struct HotkeyService {
  X11 x11;  // a connection of its own: its thread waits for events on it
  std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols{nullptr, xcb_key_symbols_free};
  std::uint16_t num_lock = 0;
  std::uint16_t alt = XCB_MOD_MASK_1;  // the modifier bits Alt and Super are mapped to
  std::uint16_t super = XCB_MOD_MASK_4;
  WakeSlot wake;
  std::mutex mutex;
  std::vector<HotkeyEvent> queue;               // guarded by mutex
  std::array<std::optional<HotkeyGrab>, 2> grabs;  // per action; guarded by mutex
  bool capturing = false;                       // the keyboard is grabbed; guarded by mutex
  std::optional<CapturedKeys> captured;         // guarded by mutex
  bool without_x11 = false;                     // no connection: nothing can be grabbed
};

namespace {

std::uint16_t x11_modifiers(const HotkeyService& service, std::uint8_t modifiers) {
  std::uint16_t mask = 0;
  if ((modifiers & key_modifier::ctrl) != 0) mask |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & key_modifier::shift) != 0) mask |= XCB_MOD_MASK_SHIFT;
  if ((modifiers & key_modifier::alt) != 0) mask |= service.alt;
  if ((modifiers & key_modifier::super) != 0) mask |= service.super;
  return mask;
}

std::uint8_t combo_modifiers(const HotkeyService& service, std::uint16_t state) {
  std::uint8_t modifiers = 0;
  if ((state & XCB_MOD_MASK_CONTROL) != 0) modifiers |= key_modifier::ctrl;
  if ((state & XCB_MOD_MASK_SHIFT) != 0) modifiers |= key_modifier::shift;
  if ((state & service.alt) != 0) modifiers |= key_modifier::alt;
  if ((state & service.super) != 0) modifiers |= key_modifier::super;
  return modifiers;
}

// The action an event of our grabs stands for, ignoring the lock keys.
// Called with the mutex held.
std::optional<HotkeyAction> event_action(const HotkeyService& service, xcb_keycode_t key,
                                         std::uint16_t state) {
  const std::uint16_t modifiers = state & 0xFF & ~(XCB_MOD_MASK_LOCK | service.num_lock);
  for (std::size_t i = 0; i < service.grabs.size(); ++i) {
    const auto& grab = service.grabs[i];
    if (grab && grab->modifiers == modifiers && std::ranges::find(grab->keycodes, key) != grab->keycodes.end()) {
      return static_cast<HotkeyAction>(i);
    }
  }
  return std::nullopt;
}

// A key press while the keyboard is grabbed for a capture: the combination,
// Escape's cancel, or nothing yet (a modifier). Called with the mutex held.
std::optional<CapturedKeys> captured_keys(HotkeyService& service, xcb_keycode_t key, std::uint16_t state) {
  const std::uint32_t keysym = xcb_key_symbols_get_keysym(service.symbols.get(), key, 0);
  if (keysym == XCB_NO_SYMBOL || is_modifier_key(keysym)) return std::nullopt;
  const std::uint8_t modifiers = combo_modifiers(service, state);
  if (keysym == XK_Escape && modifiers == 0) return CapturedKeys{};
  return CapturedKeys{KeyCombo{normal_keysym(keysym), modifiers}};
}

void deliver(HotkeyService& service) {
  while (xcb_generic_event_t* raw = xcb_wait_for_event(service.x11.c())) {
    XcbReply<xcb_generic_event_t> event(raw);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
    {
      std::lock_guard lock(service.mutex);
      if (service.capturing) {
        // Every key comes to us while the keyboard is grabbed: none is a hotkey.
        if (type != XCB_KEY_PRESS) continue;
        auto caught = captured_keys(service, key->detail, key->state);
        if (!caught) continue;
        service.capturing = false;
        xcb_ungrab_keyboard(service.x11.c(), XCB_CURRENT_TIME);
        // The keys are handed over once the server has let the keyboard go
        // (one round trip), so whoever takes them finds the keyboard free.
        std::free(xcb_get_input_focus_reply(service.x11.c(), xcb_get_input_focus(service.x11.c()), nullptr));
        service.captured = std::move(caught);
      } else {
        const auto action = event_action(service, key->detail, key->state);
        if (!action) continue;
        service.queue.push_back(HotkeyEvent{*action, type == XCB_KEY_PRESS});
      }
    }
    call_wake(service.wake);
  }
  // The connection broke: no more events; registrations died with it.
}

// The modifier bit one of the keys is mapped to, 0 when none is mapped.
std::uint16_t modifier_mask(xcb_connection_t* c, const std::vector<xcb_keycode_t>& keys) {
  return num_lock_mask(c, keys);
}

}  // namespace

std::uint32_t hotkey_id(HotkeyAction action) { return action == HotkeyAction::toggle ? 1u : 2u; }

std::expected<HotkeyService*, std::string> create_hotkey_service(const std::string& display) {
  auto x11 = X11::open(display);
  if (!x11) return std::unexpected(x11.error());
  xcb_connection_t* c = x11->c();
  auto* service = new HotkeyService{};  // lives until the process ends
  service->symbols.reset(xcb_key_symbols_alloc(c));
  if (service->symbols) {
    xcb_key_symbols_t* symbols = service->symbols.get();
    service->num_lock = num_lock_mask(c, keycodes_of(symbols, XK_Num_Lock));
    std::vector<xcb_keycode_t> alt = keycodes_of(symbols, XK_Alt_L);
    std::ranges::copy(keycodes_of(symbols, XK_Alt_R), std::back_inserter(alt));
    if (const std::uint16_t mask = modifier_mask(c, alt); mask != 0) service->alt = mask;
    std::vector<xcb_keycode_t> super = keycodes_of(symbols, XK_Super_L);
    std::ranges::copy(keycodes_of(symbols, XK_Super_R), std::back_inserter(super));
    if (const std::uint16_t mask = modifier_mask(c, super); mask != 0) service->super = mask;
  }
  detectable_auto_repeat(c);
  service->x11 = std::move(*x11);
  std::thread(deliver, std::ref(*service)).detach();
  return service;
}

HotkeyService* create_hotkey_service_without_x11() {
  // Lives until the process ends, like the X11 service (which its thread
  // keeps); held here, as no thread holds this one.
  static HotkeyService* const service = [] {
    auto* made = new HotkeyService{};
    made->without_x11 = true;
    return made;
  }();
  return service;
}

void set_hotkey_wake(HotkeyService& service, Wake wake) { set_wake(service.wake, wake); }

namespace {

constexpr const char* no_x11_text =
    "global hotkeys need an X11 display, and this Wayland session has none; the keys work while "
    "the window has the keyboard";

// Every lock-key variant of the grab's modifiers.
std::vector<std::uint16_t> lock_variants(const HotkeyService& service, std::uint16_t base) {
  std::vector<std::uint16_t> out{base, static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK)};
  if (service.num_lock != 0) {  // NumLock unmapped: two combinations
    out.push_back(static_cast<std::uint16_t>(base | service.num_lock));
    out.push_back(static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK | service.num_lock));
  }
  return out;
}

void ungrab(HotkeyService& service, const HotkeyGrab& grab) {
  xcb_connection_t* c = service.x11.c();
  for (const xcb_keycode_t key : grab.keycodes) {
    for (const std::uint16_t modifiers : lock_variants(service, grab.modifiers)) {
      xcb_ungrab_key(c, key, service.x11.root, modifiers);
    }
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // processed before we return
}

}  // namespace

std::expected<std::uint32_t, std::string> register_hotkey(HotkeyService& service, HotkeyAction action,
                                                          KeyCombo combo) {
  if (service.without_x11) return std::unexpected(std::string(no_x11_text));
  xcb_connection_t* c = service.x11.c();
  HotkeyGrab wanted;
  {
    std::lock_guard lock(service.mutex);
    if (service.symbols) wanted.keycodes = keycodes_of(service.symbols.get(), combo.keysym);
  }
  if (wanted.keycodes.empty()) {
    return std::unexpected(fmt::format("the keyboard map has no {} key", format_key_combo({combo.keysym, 0})));
  }
  wanted.modifiers = x11_modifiers(service, combo.modifiers);
  std::optional<HotkeyGrab> earlier;
  {
    std::lock_guard lock(service.mutex);
    earlier = service.grabs[static_cast<std::size_t>(action)];
  }
  // The combination this action already holds: nothing to grab again.
  if (earlier && earlier->modifiers == wanted.modifiers && earlier->keycodes == wanted.keycodes) {
    return hotkey_id(action);
  }
  int refused = 0;
  std::optional<std::uint8_t> other_error;
  struct Grab {
    xcb_keycode_t key;
    std::uint16_t modifiers;
  };
  std::vector<Grab> grabbed;
  for (const xcb_keycode_t key : wanted.keycodes) {
    for (const std::uint16_t modifiers : lock_variants(service, wanted.modifiers)) {
      const auto cookie = xcb_grab_key_checked(c, 0, service.x11.root, modifiers, key,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
      if (!error) {
        grabbed.push_back({key, modifiers});
        continue;
      }
      if (error->error_code == bad_access) ++refused;
      else other_error = error->error_code;
    }
  }
  if (refused > 0 || other_error) {
    // A key grabbed under some lock states only would be swallowed there and
    // work under none: a failed registration holds nothing.
    for (const Grab& grab : grabbed) xcb_ungrab_key(c, grab.key, service.x11.root, grab.modifiers);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // processed before we return
  }
  if (xcb_connection_has_error(c) != 0) {
    return std::unexpected(std::string("the X11 connection for global hotkeys broke"));
  }
  if (refused > 0) {
    return std::unexpected(fmt::format(
        "another program holds this key combination (X11 BadAccess for {} of its lock-key "
        "variants)",
        refused));
  }
  if (other_error) return std::unexpected(fmt::format("X11 error {} while grabbing", *other_error));
  {
    std::lock_guard lock(service.mutex);
    service.grabs[static_cast<std::size_t>(action)] = wanted;
  }
  // The earlier keys go once the new ones hold, unless the other action has them now.
  if (earlier) {
    std::optional<HotkeyGrab> other;
    {
      std::lock_guard lock(service.mutex);
      other = service.grabs[action == HotkeyAction::toggle ? 1 : 0];
    }
    if (!other || other->modifiers != earlier->modifiers || other->keycodes != earlier->keycodes) {
      ungrab(service, *earlier);
    }
  }
  return hotkey_id(action);
}

void drain_hotkey_events(HotkeyService& service, std::vector<HotkeyEvent>& out) {
  std::lock_guard lock(service.mutex);
  out.insert(out.end(), service.queue.begin(), service.queue.end());
  service.queue.clear();
}

std::expected<void, std::string> start_key_capture(HotkeyService& service) {
  if (service.without_x11) return std::unexpected(std::string(no_x11_text));
  xcb_connection_t* c = service.x11.c();
  {
    std::lock_guard lock(service.mutex);
    service.captured.reset();
    service.capturing = true;  // before the grab: its first key may come at once
  }
  const auto reply = await_reply(c,
                                 xcb_grab_keyboard(c, 0, service.x11.root, XCB_CURRENT_TIME,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                 xcb_grab_keyboard_reply);
  if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) {
    std::lock_guard lock(service.mutex);
    service.capturing = false;
    return std::unexpected(std::string("another program holds the keyboard"));
  }
  return {};
}

void stop_key_capture(HotkeyService& service) {
  if (service.without_x11) return;
  std::lock_guard lock(service.mutex);
  if (!service.capturing) return;
  service.capturing = false;
  xcb_ungrab_keyboard(service.x11.c(), XCB_CURRENT_TIME);
  xcb_flush(service.x11.c());
}

std::optional<CapturedKeys> take_captured_keys(HotkeyService& service) {
  std::lock_guard lock(service.mutex);
  return std::exchange(service.captured, std::nullopt);
}
