#include "app/app.hpp"

#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/window_layout.hpp"
#include "base/diagnostic.hpp"
#include "map/map_layers.hpp"
#include "panels/chrome.hpp"
#include "panels/currency_badge.hpp"
#include "panels/keys_panel.hpp"
#include "panels/my_dino_panel.hpp"
#include "panels/storage_panel.hpp"
#include "service/account_approval.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

std::expected<void, std::string> init_app(App& app, AppSetup setup) {
  using Created = std::expected<HotkeyService*, std::string>;
  auto service =
      setup.x11 ? create_hotkey_service(setup.game_display) : Created(create_hotkey_service_without_x11());
  if (!service) return std::unexpected(fmt::format("hotkey mgr: {}", service.error()));
  app.hotkeys = {.service = *service, .global = setup.x11, .keys = load_key_settings()};
  for (const HotkeyAction action : {HotkeyAction::toggle, HotkeyAction::interact}) {
    const std::string keys = format_key_combo(keys_of(app.hotkeys.keys, action));
    if (auto id = register_hotkey(*app.hotkeys.service, action, keys_of(app.hotkeys.keys, action))) {
      print_diagnostic(fmt::format("[hotkey] {} registered (id={})\n", keys, *id));
    } else {
      print_diagnostic(fmt::format("[hotkey] {} FAILED: {}\n", keys, id.error()));
    }
  }

  if (setup.load_textures) {
    auto textures = load_bundled_map_textures(std::move(setup.map_decoding));
    if (!textures) return std::unexpected(textures.error());
    app.map_textures = *textures;
  }
  app.started_at = Clock::now();
  app.map.layers = load_map_layers();
  app.auto_close = setup.auto_close;
  app.shared = setup.shared;
  app.commands = setup.commands;
  app.modes.overlay = setup.overlay;
  app.modes.interactive = !setup.overlay;
  app.modes.gamescope = setup.gamescope;
  app.layout = read_saved_layout(setup.overlay);
  return {};
}

WakeInstalled::WakeInstalled(const App& app, Wake wake)
    : shared(app.shared), hotkeys(app.hotkeys.service), commands(app.commands) {
  if (shared) set_wake(shared->wake, wake);
  if (hotkeys) set_hotkey_wake(*hotkeys, wake);
  if (commands) set_command_wake(*commands, wake);
}

WakeInstalled::~WakeInstalled() {
  if (shared) set_wake(shared->wake, {});
  if (hotkeys) set_hotkey_wake(*hotkeys, {});
  if (commands) set_command_wake(*commands, {});
}

void finish_app(App& app) {
  if (app.layout) save_layout_now(*app.layout);
}

namespace {

// What the other threads queued for the frame since the last one.
struct Arrivals {
  std::vector<HotkeyEvent> hotkeys;
  std::vector<OverlayCommand> commands;      // each of which counts on its own (its sender was told it was taken)
  std::optional<CapturedKeys> caught_keys;  // what the wait for new keys caught (while one runs)
};

Arrivals take_arrivals(App& app, const FrameInput& input) {
  Arrivals arrived;
  if (app.hotkeys.service) drain_hotkey_events(*app.hotkeys.service, arrived.hotkeys);
  if (app.commands) take_commands(*app.commands, arrived.commands);
  if (app.keys_entry.capturing) {
    // Without X11 the wait reads the keys pressed in the window.
    arrived.caught_keys = app.hotkeys.global && app.hotkeys.service ? take_captured_keys(*app.hotkeys.service)
                                                                   : keys_caught_in_window(input.window_keys);
  }
  return arrived;
}

// gamescope gives its external overlay no input: there is no interact mode
// to switch to, and the panels stay click-through.
void flip_interact(App& app, FrameActions& actions) {
  if (app.modes.gamescope) ++actions.interact_asked_under_gamescope;
  else app.modes.interactive = !app.modes.interactive;
}

// The keys of this frame, then the command line's commands. True: quit.
bool apply_mode_input(App& app, std::span<const KeyCombo> keys_pressed, const Arrivals& arrived,
                      FrameActions& actions) {
  // While the player is choosing new keys, the keys pressed in the window are theirs.
  const std::span<const KeyCombo> window_keys = app.keys_entry.capturing ? std::span<const KeyCombo>() : keys_pressed;
  const ModeRequests requests = mode_requests(app.hotkeys.keys, window_keys, arrived.hotkeys);
  if (requests.panels) app.modes.panels_visible = !app.modes.panels_visible;
  if (requests.interact) flip_interact(app, actions);
  bool quit = false;
  for (const OverlayCommand command : arrived.commands) {
    switch (command) {
      case OverlayCommand::toggle: app.modes.panels_visible = !app.modes.panels_visible; break;
      case OverlayCommand::interact: flip_interact(app, actions); break;
      case OverlayCommand::quit: quit = true; break;
    }
  }
  return quit;
}

// The "Keys" window's requests.
KeyChange keys_window(App& app, Clock::time_point now) {
  KeysEntry& entry = app.keys_entry;
  if (!entry.open || !app.modes.interactive) return {};
  KeysPanelView view{.keys = {format_key_combo(app.hotkeys.keys.toggle), format_key_combo(app.hotkeys.keys.interact)},
                     .notes = entry.notes,
                     .note_is_error = entry.note_is_error};
  if (entry.capturing) view.capturing = static_cast<int>(row_of(*entry.capturing));
  return answer_keys_window(entry, keys_panel(view), now);
}

KeyNames key_names(const App& app) {
  return {.toggle = format_key_combo(app.hotkeys.keys.toggle), .interact = format_key_combo(app.hotkeys.keys.interact)};
}

// Decides whether the windows hide, and what the overlay window should be:
// over the game unless they hide.
OverlayWanted follow_game(App& app, const FrameInput& input, const std::optional<GameTarget>& target) {
  Modes& modes = app.modes;
  const bool focused =
      overlay_focused(target && target->focused, modes.interactive, input.pointer_inside);
  const Clock::time_point now = input.now;
  if (focused) app.game.focus_seen_at = now;
  modes.suspended = is_suspended(focused, app.game.focus_seen_at, app.started_at, now);

  OverlayWanted wanted{.passthrough = !modes.interactive};
  if (!modes.suspended) {
    wanted.place = target ? OverlayPlace{target->rect, target->window} : OverlayPlace{};
  }
  return wanted;
}

// The panel behind everything: transparent in overlay mode, dark in windowed
// mode. True when its "Quit" was clicked.
bool full_window_panel(App& app) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        to_u32(app.modes.overlay ? palette::transparent : palette::windowed_background));
  ImGui::Begin("##full-window", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  bool keys_clicked = false;
  // The "Keys" window shows in interact mode only.
  const bool quit = control_row(app.modes.overlay, app.modes.panels_visible, key_names(app),
                                app.modes.interactive ? &keys_clicked : nullptr);
  if (keys_clicked) app.keys_entry.open = !app.keys_entry.open;
  ImGui::End();
  return quit;
}

// Opens one of the three framed windows; the caller draws the content and ends
// it. A height of 0 fits the window to its content in every frame, so content
// that grows later (the vault unfolding in interact mode) is never cut off.
// origin is where the default positions start: the area's corner, below the
// control row in windowed mode.
// area: the overlay's area once it is final; a window whose title bar lies
// out of reach there (the game window shrank) is moved back inside.
void begin_framed_window(const char* title, ImVec2 position, ImVec2 size, bool interactive,
                         ImVec2 origin, const std::optional<LayoutArea>& area) {
  // Positions and sizes are in points; the display may scale points to pixels.
  ImGui::SetNextWindowPos(ImVec2(origin.x + pt(position.x), origin.y + pt(position.y)), ImGuiCond_FirstUseEver);
  if (area) {
    if (auto moved = reachable_window_position(title, *area)) {
      ImGui::SetNextWindowPos(ImVec2(moved->x, moved->y), ImGuiCond_Always);
    }
  }
  if (size.y > 0.0f) {
    if (auto saved = saved_size_of_new_window(title)) {
      ImGui::SetNextWindowSize(ImVec2(saved->x, saved->y), ImGuiCond_Once);
    } else {
      ImGui::SetNextWindowSize(ImVec2(pt(size.x), pt(size.y)), ImGuiCond_FirstUseEver);
    }
  } else {
    // The width stays the user's; only the height follows the content.
    const ImGuiWindow* existing = ImGui::FindWindowByName(title);
    const float width = existing ? existing->SizeFull.x : pt(size.x);
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
  }
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_u32(palette::window_fill));
  // A folded window keeps its title bar in click-through mode too: ImGui
  // unfolds a window that has none, and the player folded it to keep it small.
  const bool title_bar = interactive || window_folded(title);
  ImGui::Begin(title, nullptr, title_bar ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoTitleBar);
  ImGui::PopStyleColor();
}

// What the user asked of the windows this frame.
struct WindowRequests {
  PanelRequests panels;
  MapRequests map;
  bool quit = false;  // "Quit overlay"
};

WindowRequests draw_windows(App& app, const SharedState& frame_snapshot,
                            const std::optional<LayoutArea>& area) {
  const bool interactive = app.modes.interactive;
  WindowRequests requests;
  const WindowsShown shown = windows_shown(frame_snapshot.connection, frame_snapshot.feed.get());
  // The area, or the whole window while it is not final yet.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const Vec2f corner{viewport->Pos.x, viewport->Pos.y};
  const LayoutArea bounds =
      area.value_or(LayoutArea{corner, {corner.x + viewport->Size.x, corner.y + viewport->Size.y}});
  // Windowed mode: the windows open below the control row, which they would cover.
  const float top = app.modes.overlay ? 0.0f : control_row_height() + ImGui::GetStyle().ItemSpacing.y;
  const ImVec2 origin(bounds.min.x, bounds.min.y + top);
  if (shown.my_dino) {
    begin_framed_window("My Dino", ImVec2(12, 12), ImVec2(300, 250), interactive, origin, area);
    requests.panels =
        my_dino_panel(frame_snapshot.connection, interactive, frame_snapshot.feed.get(), key_names(app));
    ImGui::End();
  }
  if (shown.storage) {
    begin_framed_window("Storage", ImVec2(12, 300), ImVec2(300, 0), interactive, origin, area);
    storage_panel(interactive, frame_snapshot.feed.get());
    ImGui::End();
  }
  begin_framed_window("Map", ImVec2(330, 12), ImVec2(360, 360), interactive, origin, area);
  requests.map = map_panel(app.map, interactive, app.map_textures, frame_snapshot.feed.get());
  ImGui::End();

  if (shown.currency_badge) {
    ImGui::SetNextWindowPos(ImVec2(bounds.min.x + pt(16), bounds.max.y - pt(16)), ImGuiCond_Always, ImVec2(0, 1));
    begin_floating_area("##currency-badge", false);  // the badge draws its own frame
    keep_in_front();
    currency_badge(*frame_snapshot.feed->currency);
    ImGui::End();
  }
  requests.quit = app.modes.overlay && interactive && quit_overlay_button();
  if (shown.error_line) error_line(*frame_snapshot.feed->error, bounds.min, bounds.max);
  return requests;
}

void say_no_interact_mode(const App& app) {
  print_diagnostic(fmt::format(
      "[hotkey] {}: interact mode does not exist under gamescope, which gives its external overlay no "
      "input; the panels stay click-through\n",
      format_key_combo(app.hotkeys.keys.interact)));
}

// The player's new keys for the action, in force once the X server grabbed
// them (the old keys stay in force when it will not), then saved.
RebindOutcome try_rebinding(HotkeyBindings& hotkeys, const Rebinding& rebinding) {
  if (hotkeys.global && hotkeys.service) {
    if (auto grabbed = register_hotkey(*hotkeys.service, rebinding.action, rebinding.combo); !grabbed) {
      return {Rebound::not_grabbed, grabbed.error()};
    }
  }
  keys_of(hotkeys.keys, rebinding.action) = rebinding.combo;
  if (auto saved = save_key_settings(hotkeys.keys); !saved) {
    print_diagnostic(fmt::format("[keys] could not save the keys: {}\n", saved.error()));
    return {Rebound::not_saved, saved.error()};
  }
  return {};
}

// The "Keys" window's change: the keyboard grab of the wait let go, the new
// keys tried, the keyboard grabbed for the next wait. Without X11 nothing is
// grabbed: the wait reads the window's keys.
void change_keys(App& app, const KeyChange& change) {
  HotkeyService* grabs = app.hotkeys.global ? app.hotkeys.service : nullptr;
  if (change.stop_waiting && grabs) stop_key_capture(*grabs);
  if (change.rebind) note_rebinding(app.keys_entry, *change.rebind, try_rebinding(app.hotkeys, *change.rebind));
  if (change.start_waiting && grabs) {
    if (auto started = start_key_capture(*grabs); !started) {
      note_wait_refused(app.keys_entry, *change.start_waiting, started.error());
    }
  }
}

// The overlay's area once it is final for this run (window_layout.hpp), in
// ImGui's coordinates.
std::optional<LayoutArea> settled_area(const App& app, const std::optional<PixelRect>& placed,
                                       const std::optional<PixelRect>& game) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  std::optional<LayoutArea> area =
      layout_area(app.modes.overlay, app.modes.gamescope, placed, game, {viewport->Size.x, viewport->Size.y});
  if (!area) return std::nullopt;
  return LayoutArea{{viewport->Pos.x + area->min.x, viewport->Pos.y + area->min.y},
                    {viewport->Pos.x + area->max.x, viewport->Pos.y + area->max.y}};
}

}  // namespace

FrameInput take_frame_input(WindowSignals& signals, Clock::time_point now) {
  FrameInput input{.window_keys = std::move(signals.keys),
                   .pointer_inside = signals.pointer_inside,
                   .repaint_needed = signals.repaint_needed,
                   .now = now};
  signals.keys.clear();
  signals.repaint_needed = false;
  return input;
}

FrameDecision decide_frame(App& app, const FrameInput& input, const std::optional<GameTarget>& game) {
  FrameDecision decision{.now = input.now};
  if (auto_close_due(app.started_at, app.auto_close, input.now)) {
    decision.close = decision.actions.quit = true;
    return decision;
  }
  const Arrivals arrived = take_arrivals(app, input);
  if (apply_mode_input(app, input.window_keys, arrived, decision.actions)) {
    decision.close = decision.actions.quit = true;
    return decision;
  }
  if (app.modes.overlay) {
    decision.wanted = follow_game(app, input, game);
    if (game && game->game_found) decision.game = game->rect;
  }
  decision.actions.keys =
      follow_wait(app.keys_entry, app.hotkeys.keys, arrived.caught_keys, app.modes.interactive, input.now);
  return decision;
}

FrameActions draw_frame(App& app, const FrameDecision& decision, const std::optional<PixelRect>& placed) {
  FrameActions actions = decision.actions;
  if (decision.close) return actions;
  if (app.modes.overlay && app.modes.interactive && interact_marking(app.modes.interactive, key_names(app))) {
    app.keys_entry.open = !app.keys_entry.open;
  }
  // The loop runs the next frame within 250 ms on its own (it waits with that timeout).
  actions.quit = full_window_panel(app);
  const std::optional<LayoutArea> area = settled_area(app, placed, decision.game);
  if (app.layout) {
    // The saved layout is placed before the windows are begun, in the area it belongs to.
    if (area) place_saved_layout(*app.layout, *area);
    actions.save_layout = layout_save_asked(*app.layout);
  }
  actions.keys = followed_by(actions.keys, keys_window(app, decision.now));
  if (!app.modes.panels_visible || app.modes.suspended) return actions;
  // gamescope's overlay covers the output: the windows wait for the game's
  // picture there, so they open inside it.
  if (app.modes.gamescope && !area) return actions;

  const SharedState frame_snapshot = snapshot(*app.shared);
  const WindowRequests requests = draw_windows(app, frame_snapshot, area);
  actions.quit = actions.quit || requests.quit;
  actions.panels = requests.panels;
  actions.map = requests.map;
  return actions;
}

bool carry_out_frame(App& app, const FrameActions& actions) {
  for (int i = 0; i < actions.interact_asked_under_gamescope; ++i) say_no_interact_mode(app);
  change_keys(app, actions.keys);
  if (actions.save_layout && app.layout) save_layout_now(*app.layout);
  if (actions.panels.open_approval_page) {
    // Failures are not shown: the poller opened the page once already.
    (void)open_account_approval(*actions.panels.open_approval_page);
  }
  if (actions.map.save_layers) save_layer_choice(app.map.layers);
  return actions.quit;
}
