#include "platform_linux/hotkeys.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <thread>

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

std::uint16_t combo_modifiers(HotkeyCombo combo) {
  return combo == HotkeyCombo::ShiftF1 ? XCB_MOD_MASK_SHIFT : 0;
}

}  // namespace

struct HotkeyService {
  X11 x11;  // a connection of its own: its thread waits for events on it
  std::vector<xcb_keycode_t> f1_keycodes;
  std::uint16_t num_lock = 0;
  WakeSlot wake;
  std::mutex mutex;
  std::vector<HotkeyEvent> queue;  // guarded by mutex
  bool without_x11 = false;        // no connection: nothing can be grabbed
};

namespace {

// The combination an event of our grabs stands for, ignoring the lock keys.
std::optional<HotkeyCombo> event_combo(const HotkeyService& service, xcb_keycode_t key,
                                       std::uint16_t state) {
  if (std::ranges::find(service.f1_keycodes, key) == service.f1_keycodes.end()) return std::nullopt;
  const std::uint16_t modifiers = state & 0xFF & ~(XCB_MOD_MASK_LOCK | service.num_lock);
  if (modifiers == 0) return HotkeyCombo::F1;
  if (modifiers == XCB_MOD_MASK_SHIFT) return HotkeyCombo::ShiftF1;
  return std::nullopt;
}

void deliver(HotkeyService& service) {
  while (xcb_generic_event_t* raw = xcb_wait_for_event(service.x11.c())) {
    XcbReply<xcb_generic_event_t> event(raw);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
    const auto combo = event_combo(service, key->detail, key->state);
    if (!combo) continue;
    {
      std::lock_guard lock(service.mutex);
      service.queue.push_back(HotkeyEvent{*combo, type == XCB_KEY_PRESS});
    }
    call_wake(service.wake);
  }
  // The connection broke: no more events; registrations died with it.
}

}  // namespace

std::uint32_t hotkey_id(HotkeyCombo combo) { return combo == HotkeyCombo::F1 ? 1u : 2u; }

std::expected<HotkeyService*, std::string> create_hotkey_service(const std::string& display) {
  auto x11 = X11::open(display);
  if (!x11) return std::unexpected(x11.error());
  xcb_connection_t* c = x11->c();
  auto* service = new HotkeyService{};  // lives until the process ends
  std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
      xcb_key_symbols_alloc(c), xcb_key_symbols_free);
  if (symbols) {
    service->f1_keycodes = keycodes_of(symbols.get(), XK_F1);
    service->num_lock = num_lock_mask(c, keycodes_of(symbols.get(), XK_Num_Lock));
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

std::expected<std::uint32_t, std::string> register_hotkey(HotkeyService& service,
                                                          HotkeyCombo combo) {
  if (service.without_x11) {
    return std::unexpected(std::string(
        "global hotkeys need an X11 display, and this Wayland session has none; the key works "
        "while the window has the keyboard"));
  }
  if (service.f1_keycodes.empty()) {
    return std::unexpected(std::string("the keyboard map has no F1 key"));
  }
  xcb_connection_t* c = service.x11.c();
  const std::uint16_t base = combo_modifiers(combo);
  const std::array<std::uint16_t, 4> locks = {
      0, XCB_MOD_MASK_LOCK, service.num_lock,
      static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | service.num_lock)};
  int refused = 0;
  std::optional<std::uint8_t> other_error;
  struct Grab {
    xcb_keycode_t key;
    std::uint16_t modifiers;
  };
  std::vector<Grab> grabbed;
  for (const xcb_keycode_t key : service.f1_keycodes) {
    for (std::size_t i = 0; i < locks.size(); ++i) {
      if (i >= 2 && service.num_lock == 0) break;  // NumLock unmapped: two combinations
      const auto modifiers = static_cast<std::uint16_t>(base | locks[i]);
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
  return hotkey_id(combo);
}

void drain_hotkey_events(HotkeyService& service, std::vector<HotkeyEvent>& out) {
  std::lock_guard lock(service.mutex);
  out.insert(out.end(), service.queue.begin(), service.queue.end());
  service.queue.clear();
}
