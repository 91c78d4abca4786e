/*
 * Keeps the overlay window's bounding shape and click catcher in step with whether a compositor is
 * running. ShapeKeeper carries the last known state from call to call, so requests follow from
 * what was last accepted.
 */
#include "main/overlay_shape.hpp"

#include <imgui.h>

#include "platform_linux/window_shape.hpp"

void update_overlay_shape(ShapeKeeper& keeper, const OverlayShapeFrame& frame) {
  const auto now = std::chrono::steady_clock::now();
  if (compositor_check_due(keeper, now)) {
    // No answer keeps the previous state, yet the check time still advances, so the query is not
    // repeated at once.
    if (const std::optional<bool> running = compositor_running()) keeper.composited = *running;
    keeper.compositor_checked_at = now;
  }
  BoundingShape wanted;
  if (!keeper.composited) {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    wanted = visible_region(drawn_boxes(), scale > 0 ? scale : 1.0f, frame.width, frame.height);
  }
  if (const auto shape = shape_to_send(keeper, wanted)) {
    // Recorded only on success, so a failed send is not mistaken for the current shape.
    if (set_bounding_shape(frame.window, *shape)) keeper.sent = *shape;
  }

  update_click_catcher(keeper, frame.window, frame.interactive, frame.placed);
}

void update_click_catcher(ShapeKeeper& keeper, std::uint32_t window, bool interactive,
                          const std::optional<WindowRect>& placed) {
  if (!keeper.composited && interactive && placed) {
    const WindowRect& r = *placed;
    keeper.catcher_shown = set_click_catcher(window, PixelRect{r.x, r.y, r.width, r.height});
  } else if (keeper.catcher_shown) {
    // A failed removal leaves the flag true, and the next call tries again.
    keeper.catcher_shown = !set_click_catcher(window, std::nullopt);
  }
}
