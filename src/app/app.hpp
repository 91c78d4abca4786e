#pragma once
// The application object: all user-interface state, created once on the GUI
// thread after the window exists, then driven one frame at a time.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/frame_rules.hpp"
#include "app/key_settings.hpp"
#include "app/launch.hpp"
#include "app/layout_keeper.hpp"
#include "app/overlay_record.hpp"
#include "app/window_signals.hpp"
#include "map/map_panel.hpp"
#include "map/map_textures.hpp"
#include "platform_linux/command_socket.hpp"
#include "platform_linux/game_target.hpp"
#include "platform_linux/hotkeys.hpp"
#include "service/shared_state.hpp"

// The switches of the hotkeys and buttons, and whether the windows hide.
struct Modes {
  bool panels_visible = true;
  bool interactive = false;
  bool overlay = true;     // overlay mode; false: windowed mode
  bool suspended = false;  // the overlay has no focus: the windows hide
  bool gamescope = false;  // gamescope's external overlay: it gets no input, so no interact mode
};

// Following the game: when the game or the overlay last had the focus (what
// was sent for the overlay window is the X11 shell's, overlay_record.hpp).
struct GameFollowing {
  std::optional<Clock::time_point> focus_seen_at;
};

// The two actions' keys and the global hotkeys, whose events carry their action.
struct HotkeyBindings {
  HotkeyService* service = nullptr;  // never released: its grabs last for the whole run
  bool global = true;                // false: no X11, the keys work in the window only
  KeyBindings keys;                  // in force (and in overlay-keys.ini when it could be saved)
};

// The "Keys" window and a change in progress.
struct KeysEntry {
  bool open = false;
  std::optional<HotkeyAction> capturing;  // waiting for the player's keys for this action
  Clock::time_point capture_started;
  std::array<std::string, 2> notes;       // per action: the last change's outcome
  std::array<bool, 2> note_is_error{};
};

struct App {
  Modes modes;
  GameFollowing game;
  MapWindow map;
  MapTextures map_textures;
  HotkeyBindings hotkeys;
  KeysEntry keys_entry;
  CommandServer* commands = nullptr;  // "--toggle" and the like from the command line; may be null
  SharedHandle shared;
  Clock::time_point started_at;
  std::optional<Millis> auto_close;
  std::optional<LayoutKeeper> layout;  // nothing: the windows' layout is not kept between runs

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App() { release_map_textures(map_textures); }
};

// What the window system offers one frame. The real loop fills it from GLFW
// and X11; tests fill it with recorders.
struct FramePort {
  std::function<void()> close;  // the toolkit's close command
  // Overlay mode only (the X11 shell): the game the overlay follows, and the
  // one call a frame that hands the shell what the frame wants of the
  // overlay window; it answers where the window is now.
  std::function<std::optional<GameTarget>()> game_target;
  std::function<std::optional<PixelRect>(const OverlayWanted& wanted, Clock::time_point now)> show_overlay;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::vector<KeyCombo> window_keys;  // combinations pressed in the window this frame
  bool pointer_inside = false;  // the pointer is over the overlay window (it takes input)
};

// The creator's steps after the theme: hotkeys, textures, start time, layer
// settings. Fatal failures come back as the message to print.
struct AppSetup {
  std::optional<Millis> auto_close;
  SharedHandle shared;
  CommandServer* commands = nullptr;
  bool overlay = true;
  bool load_textures = true;  // false in tests without a GL context
  bool x11 = true;            // false: the window is not on X11, so no global hotkeys
  MapDecoding map_decoding;   // the images' decoding, started before the window
  std::string game_display;   // where the keys are grabbed (empty: DISPLAY)
  bool gamescope = false;
};
std::expected<void, std::string> init_app(App& app, AppSetup setup);

// The loop's wake (a frame soon), installed where the poller thread, the
// hotkey thread and the command thread call it for as long as this lives.
// Its end returns once no thread is inside it, so what it calls into may end
// after it.
struct WakeInstalled {
  WakeInstalled(const App& app, Wake wake);
  ~WakeInstalled();
  WakeInstalled(const WakeInstalled&) = delete;
  WakeInstalled& operator=(const WakeInstalled&) = delete;
  SharedHandle shared;
  HotkeyService* hotkeys = nullptr;
  CommandServer* commands = nullptr;
};

// The end of the run, while the ImGui context still exists: the windows'
// layout is written if it changed since the last save.
void finish_app(App& app);

// One frame, between the toolkit's NewFrame and Render.
void run_frame(App& app, FramePort& port);

// Gives the next frame what the window learnt since the last one: the
// combinations pressed, once, and where the pointer is now.
void take_window_signals(WindowSignals& signals, FramePort& port);
