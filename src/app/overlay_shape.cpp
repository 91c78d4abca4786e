#include "app/overlay_shape.hpp"

#include <imgui.h>

#include "platform_linux/window_shape.hpp"
#include "platform_linux/x11.hpp"

void update_overlay_shape(const X11& x11, ShapeKeeper& keeper, const OverlayShapeFrame& frame) {
  const auto now = std::chrono::steady_clock::now();
  const bool was_composited = keeper.composited;
  if (compositor_check_due(keeper, now)) {
    if (const std::optional<bool> running = compositor_running(x11)) {
      keeper.composited = *running && !keeper.opaque;
    }
    keeper.compositor_checked_at = now;
  }
  // Working out the region every frame would cost more than the rest of an
  // idle frame; it is needed only when the picture or the compositor changed.
  const bool region_may_differ =
      frame.picture_changed || keeper.composited != was_composited || !keeper.sent;
  if (!region_may_differ) {
    update_click_catcher(x11, keeper, frame.window, frame.interactive, frame.placed);
    return;
  }
  BoundingShape wanted;
  if (!keeper.composited) {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    wanted = visible_region(drawn_boxes(), scale > 0 ? scale : 1.0f, frame.width, frame.height);
  }
  if (const auto shape = shape_to_send(keeper, wanted)) {
    if (set_bounding_shape(x11, frame.window, *shape)) keeper.sent = *shape;
  }

  update_click_catcher(x11, keeper, frame.window, frame.interactive, frame.placed);
}

void update_click_catcher(const X11& x11, ShapeKeeper& keeper, std::uint32_t window, bool interactive,
                          const std::optional<PixelRect>& placed) {
  if (!keeper.composited && interactive && placed) {
    // Sent again only when it moved or the overlay was restacked above it.
    if (keeper.catcher_shown && keeper.catcher_at == placed && !keeper.catcher_restack) return;
    const PixelRect& r = *placed;
    keeper.catcher_shown =
        set_click_catcher(x11, keeper.catcher, window, PixelRect{r.x, r.y, r.width, r.height}, keeper.catcher_shown);
    keeper.catcher_at = placed;
    keeper.catcher_restack = false;
  } else if (keeper.catcher_shown) {
    keeper.catcher_shown = !set_click_catcher(x11, keeper.catcher, window, std::nullopt, true);
  }
}
