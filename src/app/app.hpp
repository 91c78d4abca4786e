#pragma once
// The application object: all user-interface state, created once on the GUI
// thread after the window exists, then driven one frame at a time.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_rules.hpp"
#include "app/key_settings.hpp"
#include "app/launch.hpp"
#include "app/layout_keeper.hpp"
#include "app/rebinding.hpp"
#include "app/window_signals.hpp"
#include "map/map_panel.hpp"
#include "map/map_textures.hpp"
#include "overlay_x11/overlay_record.hpp"
#include "panels/my_dino_panel.hpp"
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
// was sent for the overlay window is the X11 shell's, overlay_x11/overlay_record.hpp).
struct GameFollowing {
  std::optional<Clock::time_point> focus_seen_at;
};

// The two actions' keys and the global hotkeys, whose events carry their action.
struct HotkeyBindings {
  HotkeyService* service = nullptr;  // never released: its grabs last for the whole run
  bool global = true;                // false: no X11, the keys work in the window only
  KeyBindings keys;                  // in force (and in overlay-keys.ini when it could be saved)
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

// What the window's events latched since the last frame, taken at the
// frame's start (take_frame_input).
struct FrameInput {
  std::vector<KeyCombo> window_keys;  // combinations pressed in the window
  bool pointer_inside = false;        // the pointer is over the window (it takes input)
  bool repaint_needed = false;        // the window system asked for a picture
  Clock::time_point now;
};

// What a frame is to do outside the App: decided before drawing, added to by
// what the drawn windows asked for, and carried out in one step after the
// drawing (carry_out_frame). Deciding and drawing start no process, grab no
// key and write no file.
struct FrameActions {
  bool quit = false;                       // the run ends
  int interact_asked_under_gamescope = 0;  // interact mode asked for where there is none: said each time
  KeyChange keys;                          // the "Keys" window's change: the keyboard grab and new keys
  bool save_layout = false;                // ImGui asks for the windows' layout to be saved
  PanelRequests panels;                    // open the approval page
  MapRequests map;                         // save the layer choice
};

// What a frame decided before anything is drawn.
struct FrameDecision {
  Clock::time_point now;
  bool close = false;  // the run ends (the auto-close time, a --quit): nothing is drawn
  FrameActions actions;
  // Overlay mode: what the overlay window must be this frame; the X11 shell
  // pushes it before the windows are drawn.
  std::optional<OverlayWanted> wanted;
  std::optional<PixelRect> game;  // the game window found, in its own server's root coordinates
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

// Takes what the window learnt since the last frame: the combinations
// pressed (each once), where the pointer is now, and whether a picture was asked for.
FrameInput take_frame_input(WindowSignals& signals, Clock::time_point now);

// The frame's decisions, from the App, the window's input and the game the
// lookup found (overlay mode; nothing: no connection to look on): whether the
// run ends, F1 and Shift+F1 and the command line's commands, what became of
// a wait for the player's new keys, whether the windows hide, and what the
// overlay window must be. Changes the App's own fields only; draws nothing.
FrameDecision decide_frame(App& app, const FrameInput& input, const std::optional<GameTarget>& game);

// Draws the frame's windows, between the toolkit's NewFrame and Render, in the
// overlay window placed where the push said (nothing: not placed, or windowed
// mode). Returns the decision's actions with what the windows asked for (all
// of them asking to quit, and nothing drawn, when the decision was to close).
FrameActions draw_frame(App& app, const FrameDecision& decision, const std::optional<PixelRect>& placed);

// Carries out what the frame decided and the windows asked for: the keys'
// grabs and files, the layout's and the layer choice's files, the browser.
// True when the run ends.
bool carry_out_frame(App& app, const FrameActions& actions);
