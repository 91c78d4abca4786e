#include "app/app.hpp"

#include <cstdio>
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
  app.hotkeys = {.service = *service};
  if (auto id = register_hotkey(*app.hotkeys.service, HotkeyCombo::F1)) {
    print_diagnostic(fmt::format("[hotkey] F1 registered (id={})\n", *id));
  } else {
    print_diagnostic(fmt::format("[hotkey] F1 FAILED: {}\n", id.error()));
  }
  if (auto id = register_hotkey(*app.hotkeys.service, HotkeyCombo::ShiftF1)) {
    print_diagnostic(fmt::format("[hotkey] Shift+F1 registered (id={})\n", *id));
  } else {
    print_diagnostic(fmt::format("[hotkey] Shift+F1 FAILED: {}\n", id.error()));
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
  app.modes.overlay = setup.overlay;
  app.modes.interactive = !setup.overlay;
  app.modes.gamescope = setup.gamescope;
  app.layout = LayoutKeeper{.overlay = setup.overlay};
  return {};
}

WakeInstalled::WakeInstalled(const App& app, Wake wake)
    : shared(app.shared), hotkeys(app.hotkeys.service) {
  if (shared) set_wake(shared->wake, wake);
  if (hotkeys) set_hotkey_wake(*hotkeys, wake);
}

WakeInstalled::~WakeInstalled() {
  if (shared) set_wake(shared->wake, {});
  if (hotkeys) set_hotkey_wake(*hotkeys, {});
}

void finish_app(App& app) {
  if (app.layout) save_layout_now(*app.layout);
}

namespace {

void apply_mode_input(App& app, const FramePort& port) {
  std::vector<HotkeyEvent> events;
  if (app.hotkeys.service) drain_hotkey_events(*app.hotkeys.service, events);
  const ModeRequests requests = mode_requests(port.window_f1, port.shift_held, events);
  if (requests.panels) app.modes.panels_visible = !app.modes.panels_visible;
  if (requests.interact && app.modes.gamescope) {
    print_diagnostic(
        "[hotkey] Shift+F1: interact mode does not exist under gamescope, which gives its external "
        "overlay no input; the panels stay click-through\n");
  } else if (requests.interact) {
    app.modes.interactive = !app.modes.interactive;
  }
}

// Decides whether the windows hide and hands the shell what the overlay
// window should be: over the game unless they hide. Where the window is now.
std::optional<PixelRect> follow_game(App& app, FramePort& port) {
  Modes& modes = app.modes;
  const std::optional<GameTarget> target = port.game_target();
  const bool focused =
      overlay_focused(target && target->focused, modes.interactive, port.pointer_inside);
  const Clock::time_point now = port.now();
  if (focused) app.game.focus_seen_at = now;
  modes.suspended = is_suspended(focused, app.game.focus_seen_at, app.started_at, now);

  OverlayWanted wanted{.passthrough = !modes.interactive};
  if (!modes.suspended) {
    wanted.place = target ? OverlayPlace{target->rect, target->window} : OverlayPlace{};
  }
  return port.show_overlay(wanted, now);
}

// The panel behind everything: transparent in overlay mode, dark in windowed mode.
void full_window_panel(App& app, FramePort& port) {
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
  if (control_row(app.modes.overlay, app.modes.panels_visible)) port.close();
  ImGui::End();
}

// Opens one of the three framed windows; the caller draws the content and ends
// it. A height of 0 fits the window to its content in every frame, so content
// that grows later (the vault unfolding in interact mode) is never cut off.
// top is where the default positions start (below the control row in windowed mode).
// area: the overlay's area once it is final; a window whose title bar lies
// out of reach there (the game window shrank) is moved back inside.
void begin_framed_window(const char* title, ImVec2 position, ImVec2 size, bool interactive,
                         float top, const std::optional<LayoutArea>& area) {
  // Positions and sizes are in points; the display may scale points to pixels.
  ImGui::SetNextWindowPos(ImVec2(pt(position.x), top + pt(position.y)), ImGuiCond_FirstUseEver);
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
};

WindowRequests draw_windows(App& app, FramePort& port, const SharedState& frame_snapshot,
                            const std::optional<LayoutArea>& area) {
  const bool interactive = app.modes.interactive;
  WindowRequests requests;
  const WindowsShown shown = windows_shown(frame_snapshot.connection, frame_snapshot.feed.get());
  // Windowed mode: the windows open below the control row, which they would cover.
  const float top = app.modes.overlay ? 0.0f : control_row_height() + ImGui::GetStyle().ItemSpacing.y;
  if (shown.my_dino) {
    begin_framed_window("My Dino", ImVec2(12, 12), ImVec2(300, 250), interactive, top, area);
    requests.panels = my_dino_panel(frame_snapshot.connection, interactive, frame_snapshot.feed.get());
    ImGui::End();
  }
  if (shown.storage) {
    begin_framed_window("Storage", ImVec2(12, 300), ImVec2(300, 0), interactive, top, area);
    storage_panel(interactive, frame_snapshot.feed.get());
    ImGui::End();
  }
  begin_framed_window("Map", ImVec2(330, 12), ImVec2(360, 360), interactive, top, area);
  requests.map = map_panel(app.map, interactive, app.map_textures, frame_snapshot.feed.get());
  ImGui::End();

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (shown.currency_badge) {
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + pt(16), viewport->Pos.y + viewport->Size.y - pt(16)),
                            ImGuiCond_Always, ImVec2(0, 1));
    begin_floating_area("##currency-badge", false);  // the badge draws its own frame
    keep_in_front();
    currency_badge(*frame_snapshot.feed->currency);
    ImGui::End();
  }
  if (app.modes.overlay && interactive && quit_overlay_button()) port.close();
  if (shown.error_line) error_line(*frame_snapshot.feed->error);
  return requests;
}

// The windows only say what the user asked for; the file and the browser are
// the frame's business.
void carry_out(const WindowRequests& requests, const App& app) {
  if (requests.panels.open_approval_page) {
    // Failures are not shown: the poller opened the page once already.
    (void)open_account_approval(*requests.panels.open_approval_page);
  }
  if (requests.map.save_layers) save_layer_choice(app.map.layers);
}

// The overlay's area once it is final for this run (window_layout.hpp).
std::optional<LayoutArea> settled_area(const App& app, const std::optional<PixelRect>& placed) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (!layout_area_settled(app.modes.overlay, placed, {viewport->Size.x, viewport->Size.y})) {
    return std::nullopt;
  }
  return LayoutArea{{viewport->Pos.x, viewport->Pos.y},
                    {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y}};
}

}  // namespace

void run_frame(App& app, FramePort& port) {
  if (auto_close_due(app.started_at, app.auto_close, port.now())) {
    port.close();
    return;
  }
  apply_mode_input(app, port);
  const std::optional<PixelRect> placed =
      app.modes.overlay ? follow_game(app, port) : std::optional<PixelRect>();
  if (app.modes.overlay && app.modes.interactive) interact_marking(app.modes.interactive);
  // The loop runs the next frame within 250 ms on its own (it waits with that timeout).
  full_window_panel(app, port);
  const std::optional<LayoutArea> area = settled_area(app, placed);
  if (app.layout) {
    // The saved layout is placed before the windows are begun, in the area it belongs to.
    if (area) place_saved_layout(*app.layout, *area);
    save_layout_if_asked(*app.layout);
  }
  if (!app.modes.panels_visible || app.modes.suspended) return;

  const SharedState frame_snapshot = snapshot(*app.shared);
  carry_out(draw_windows(app, port, frame_snapshot, area), app);
}

void take_window_signals(WindowSignals& signals, FramePort& port) {
  port.window_f1 = signals.f1;
  port.shift_held = signals.shift;
  port.pointer_inside = signals.pointer_inside;
  signals.f1 = false;
  signals.shift = false;
}
