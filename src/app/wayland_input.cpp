/*
 * Feeds SDL's events and state into ImGui and latches what the frame loop needs in a WaylandInput
 * record. watch_wayland_input comes first and registers that record with ImGui; take_wayland_event
 * then runs for each event, and begin_wayland_frame once per frame before ImGui::NewFrame, turning
 * the latched presses and the current pointer state into ImGui's mouse input.
 * release_wayland_input undoes the registration. ImGui holds a pointer to the record in between,
 * so it must stay at the same address.
 */
#include "app/wayland_input.hpp"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform_linux/key_combo.hpp"

namespace {

// SDL's key as the X11 key symbol a combination is written with. SDL gives
// printable keys their character (as X11 does for Latin-1) and the others
// numbers of its own: the function keys, editing and arrow keys are mapped;
// a key that is not has no combination in the window.
std::optional<std::uint32_t> x11_keysym(SDL_Keycode key) {
  // Both numberings run without gaps inside each group, so an offset is enough: F5 is four after
  // F1 and gives 0xffc2. SDL numbers F13 to F24 in a separate run, hence the second range.
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0xffbe + static_cast<std::uint32_t>(key - SDLK_F1);
  if (key >= SDLK_F13 && key <= SDLK_F24) return 0xffca + static_cast<std::uint32_t>(key - SDLK_F13);
  switch (key) {
    case SDLK_RETURN: return 0xff0d;
    case SDLK_ESCAPE: return 0xff1b;
    case SDLK_BACKSPACE: return 0xff08;
    case SDLK_TAB: return 0xff09;
    case SDLK_DELETE: return 0xffff;
    case SDLK_INSERT: return 0xff63;
    case SDLK_HOME: return 0xff50;
    case SDLK_END: return 0xff57;
    case SDLK_PAGEUP: return 0xff55;
    case SDLK_PAGEDOWN: return 0xff56;
    case SDLK_LEFT: return 0xff51;
    case SDLK_UP: return 0xff52;
    case SDLK_RIGHT: return 0xff53;
    case SDLK_DOWN: return 0xff54;
    case SDLK_PAUSE: return 0xff13;
    case SDLK_LSHIFT: return 0xffe1;
    case SDLK_RSHIFT: return 0xffe2;
    case SDLK_LCTRL: return 0xffe3;
    case SDLK_RCTRL: return 0xffe4;
    case SDLK_LALT: return 0xffe9;
    case SDLK_RALT: return 0xffea;
    case SDLK_LGUI: return 0xffeb;
    case SDLK_RGUI: return 0xffec;
    default: break;
  }
  // Printable ASCII only, 0x20 to 0x7e; 0x7f is SDL's delete key, already mapped above.
  if (key >= 0x20 && key < 0x7f) return normal_keysym(static_cast<std::uint32_t>(key));
  return std::nullopt;
}

// Each KMOD mask covers the left and right key, so either side gives the same modifier. Caps Lock
// and Num Lock are left out, so they do not change a combination.
std::uint8_t key_modifiers(Uint16 mod) {
  std::uint8_t out = 0;
  if ((mod & KMOD_CTRL) != 0) out |= key_modifier::ctrl;
  if ((mod & KMOD_SHIFT) != 0) out |= key_modifier::shift;
  if ((mod & KMOD_ALT) != 0) out |= key_modifier::alt;
  if ((mod & KMOD_GUI) != 0) out |= key_modifier::super;
  return out;
}

// The record owns the returned text, and the next call frees it, so a pointer from an earlier call
// must not be kept. SDL allocated the text, so SDL's own free has to release it.
const char* get_clipboard(void* user_data) {
  auto& input = *static_cast<WaylandInput*>(user_data);
  if (input.clipboard) input.sdl->free(input.clipboard);
  input.clipboard = input.sdl->GetClipboardText();
  return input.clipboard;
}

void set_clipboard(void* user_data, const char* text) {
  static_cast<WaylandInput*>(user_data)->sdl->SetClipboardText(text);
}

// Shapes without a counterpart fall back to the arrow. A hidden cursor does not reach this
// function: update_cursor returns before it.
SDL_SystemCursor sdl_shape(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case ImGuiMouseCursor_TextInput: return SDL_SYSTEM_CURSOR_IBEAM;
    case ImGuiMouseCursor_ResizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case ImGuiMouseCursor_ResizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case ImGuiMouseCursor_ResizeEW: return SDL_SYSTEM_CURSOR_SIZEWE;
    case ImGuiMouseCursor_ResizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case ImGuiMouseCursor_ResizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case ImGuiMouseCursor_Hand: return SDL_SYSTEM_CURSOR_HAND;
    case ImGuiMouseCursor_NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Sent to the compositor only when ImGui asks for another shape.
void update_cursor(const SdlApi& sdl, WaylandInput& input) {
  const ImGuiIO& io = ImGui::GetIO();
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0) return;
  // When ImGui draws the pointer itself, the system cursor is hidden so that two are not shown.
  const ImGuiMouseCursor wanted = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
  // cursor_shape starts at -2, which is no ImGui cursor (none is -1), so the first call gets past
  // this test even when the wanted shape is none.
  if (wanted == input.cursor_shape) return;
  input.cursor_shape = wanted;
  if (wanted < 0 || static_cast<std::size_t>(wanted) >= input.cursors.size()) {
    sdl.ShowCursor(SDL_DISABLE);
    return;
  }
  // A reference to the slot, so a new cursor is stored for reuse and release_wayland_input can
  // free it.
  SDL_Cursor*& cursor = input.cursors[static_cast<std::size_t>(wanted)];
  if (cursor == nullptr) cursor = sdl.CreateSystemCursor(sdl_shape(wanted));
  sdl.SetCursor(cursor);
  sdl.ShowCursor(SDL_ENABLE);
}

// ImGui's button index (left, right, middle) of an SDL button.
std::optional<std::size_t> button_index(std::uint8_t button) {
  // SDL numbers the middle button 2 and the right one 3, the reverse of ImGui's order, so the
  // number cannot just be shifted. Further buttons are ignored.
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return std::nullopt;
  }
}

}  // namespace

void watch_wayland_input(const SdlApi& sdl, WaylandInput& input) {
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformName = "the-tarnwick-overlay (SDL2, Wayland)";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  // The keys ImGui's widgets use for navigation and editing; the letters serve shortcuts such as
  // copy, paste, cut and undo. Typed text does not depend on this table: it arrives as
  // SDL_TEXTINPUT.
  const std::pair<ImGuiKey_, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},           {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},     {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},       {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},     {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},               {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},               {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},               {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  // KeyMap holds indices into KeysDown, which take_wayland_event fills by scancode, so both sides
  // must keep using SDL scancodes.
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
  input.sdl = &sdl;
  io.GetClipboardTextFn = get_clipboard;
  io.SetClipboardTextFn = set_clipboard;
  io.ClipboardUserData = &input;
}

void take_wayland_event(const SDL_Event& event, WaylandInput& input) {
  ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = event.type == SDL_KEYDOWN;
      const SDL_Scancode code = event.key.keysym.scancode;
      // The scancode is used as an array index, so one outside KeysDown is dropped here; the
      // modifiers and the combination below are still handled.
      if (code >= 0 && static_cast<std::size_t>(code) < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[code] = down;
      const Uint16 mod = event.key.keysym.mod;
      io.KeyShift = (mod & KMOD_SHIFT) != 0;
      io.KeyCtrl = (mod & KMOD_CTRL) != 0;
      io.KeyAlt = (mod & KMOD_ALT) != 0;
      io.KeySuper = (mod & KMOD_GUI) != 0;
      // Auto-repeat is skipped so that holding a key reports its combination once; Ctrl+F5 adds
      // keysym 0xffc2 with the ctrl modifier. KeysDown above is still updated on repeats.
      if (down && event.key.repeat == 0) {
        if (const auto keysym = x11_keysym(event.key.keysym.sym)) {
          input.signals.keys.push_back({*keysym, key_modifiers(mod)});
        }
      }
      break;
    }
    case SDL_TEXTINPUT: io.AddInputCharactersUTF8(event.text.text); break;
    case SDL_MOUSEWHEEL:
      // Only the direction counts: an event with y of -3 adds -1. Several events before a frame
      // add up.
      io.MouseWheelH += static_cast<float>(event.wheel.x > 0 ? 1 : event.wheel.x < 0 ? -1 : 0);
      io.MouseWheel += static_cast<float>(event.wheel.y > 0 ? 1 : event.wheel.y < 0 ? -1 : 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Only the press is latched; the release needs no case, as begin_wayland_frame reads which
      // buttons are down at that time.
      if (const auto i = button_index(event.button.button)) input.pressed[*i] = true;
      break;
    case SDL_QUIT: input.closed = true; break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED: input.signals.repaint_needed = true; break;
        // begin_wayland_frame uses this flag to decide whether the pointer position is valid.
        case SDL_WINDOWEVENT_ENTER: input.signals.pointer_inside = true; break;
        case SDL_WINDOWEVENT_LEAVE: input.signals.pointer_inside = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: io.AddFocusEvent(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: io.AddFocusEvent(false); break;
        case SDL_WINDOWEVENT_CLOSE: input.closed = true; break;
        default: break;
      }
      break;
    default: break;
  }
}

// The two sizes differ on a scaled output: 800 points with a drawable 1600 pixels wide give a
// scale of 2.
WindowSize window_size(const SdlApi& sdl, SDL_Window* window) {
  WindowSize size;
  sdl.GetWindowSize(window, &size.width, &size.height);
  sdl.GL_GetDrawableSize(window, &size.pixels_wide, &size.pixels_high);
  return size;
}

void begin_wayland_frame(const SdlApi& sdl, WaylandInput& input, const WindowSize& size) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(size.width), static_cast<float>(size.height));
  // With a zero size the previous scale stays, which avoids dividing by zero.
  if (size.width > 0 && size.height > 0) {
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(size.pixels_wide) / static_cast<float>(size.width),
               static_cast<float>(size.pixels_high) / static_cast<float>(size.height));
  }

  const auto now = std::chrono::steady_clock::now();
  // ImGui needs a time step above zero, so two calls on the same clock reading still give a
  // microsecond. The first frame has no predecessor and assumes 60 frames a second.
  io.DeltaTime = input.last_frame
                     ? std::max(std::chrono::duration<float>(now - *input.last_frame).count(), 1e-6f)
                     : 1.0f / 60.0f;
  input.last_frame = now;

  // A click shorter than a frame still counts as held for this frame.
  int x = 0;
  int y = 0;
  const Uint32 buttons = sdl.GetMouseState(&x, &y);
  // Same order as button_index (left, right, middle), since both index pressed and MouseDown.
  constexpr std::array<Uint32, 3> masks = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
  bool held = false;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    // For a press and release between two frames the mask is already 0 but pressed is true, so
    // ImGui sees the button down now. Clearing the latch below lets the next frame report it up,
    // which completes the click.
    io.MouseDown[i] = input.pressed[i] || (buttons & masks[i]) != 0;
    held |= io.MouseDown[i];
    input.pressed[i] = false;
  }
  // SDL reports the pointer relative to this window while it is over it, and
  // keeps it during a drag that leaves the window.
  io.MousePos = input.signals.pointer_inside || held ? ImVec2(static_cast<float>(x), static_cast<float>(y))
                                             : ImVec2(-FLT_MAX, -FLT_MAX);
  // Runs before ImGui::NewFrame, so the shape applied is the one the previous frame's widgets
  // asked for.
  update_cursor(sdl, input);
}

// Needs both SDL and the ImGui context alive. Pointers are cleared after they are freed, so a
// second call frees nothing twice.
void release_wayland_input(const SdlApi& sdl, WaylandInput& input) {
  for (SDL_Cursor*& cursor : input.cursors) {
    if (cursor) sdl.FreeCursor(cursor);
    cursor = nullptr;
  }
  if (input.clipboard) sdl.free(input.clipboard);
  input.clipboard = nullptr;
  // ImGui must not call back into the record once it is gone.
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = nullptr;
  io.SetClipboardTextFn = nullptr;
  io.ClipboardUserData = nullptr;
}
