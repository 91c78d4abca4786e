# The program's sources, one list per layer (see ARCHITECTURE.md). The
# *_READERS lists are the pure readers of outside input, which the fuzz build
# compiles on their own; each file is named once.
set(OVERLAY_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)

set(OVERLAY_BASE_SOURCES
  ${OVERLAY_SRC}/base/data_dir.cpp
  ${OVERLAY_SRC}/base/decimal.cpp
  ${OVERLAY_SRC}/base/environment.cpp
  ${OVERLAY_SRC}/base/file_replace.cpp
  ${OVERLAY_SRC}/base/read_file.cpp
  ${OVERLAY_SRC}/base/utf8.cpp)

set(OVERLAY_SERVICE_READERS
  ${OVERLAY_SRC}/service/credentials.cpp
  ${OVERLAY_SRC}/service/feed_reader.cpp
  ${OVERLAY_SRC}/service/json_reader.cpp
  ${OVERLAY_SRC}/service/link_responses.cpp
  ${OVERLAY_SRC}/service/release_manifest.cpp
  ${OVERLAY_SRC}/service/semver.cpp
  ${OVERLAY_SRC}/service/service_urls.cpp)
set(OVERLAY_SERVICE_SOURCES ${OVERLAY_SERVICE_READERS}
  ${OVERLAY_SRC}/service/account_approval.cpp
  ${OVERLAY_SRC}/service/http_client.cpp
  ${OVERLAY_SRC}/service/linking.cpp
  ${OVERLAY_SRC}/service/mock_feed.cpp
  ${OVERLAY_SRC}/service/poller.cpp
  ${OVERLAY_SRC}/service/poller_timing.cpp
  ${OVERLAY_SRC}/service/shared_state.cpp
  ${OVERLAY_SRC}/service/update_check.cpp)

set(OVERLAY_PLATFORM_READERS
  ${OVERLAY_SRC}/platform_linux/text_rules.cpp)
set(OVERLAY_PLATFORM_SOURCES ${OVERLAY_PLATFORM_READERS}
  ${OVERLAY_SRC}/platform_linux/hotkeys.cpp
  ${OVERLAY_SRC}/platform_linux/passthrough.cpp
  ${OVERLAY_SRC}/platform_linux/pointer_motion.cpp
  ${OVERLAY_SRC}/platform_linux/probe.cpp
  ${OVERLAY_SRC}/platform_linux/single_instance.cpp
  ${OVERLAY_SRC}/platform_linux/unmanaged_window.cpp
  ${OVERLAY_SRC}/platform_linux/window_shape.cpp
  ${OVERLAY_SRC}/platform_linux/window_styling.cpp
  ${OVERLAY_SRC}/platform_linux/x11.cpp)

set(OVERLAY_UI_SOURCES
  ${OVERLAY_SRC}/ui/dino_color.cpp
  ${OVERLAY_SRC}/ui/font_fallback.cpp
  ${OVERLAY_SRC}/ui/fonts.cpp
  ${OVERLAY_SRC}/ui/number_format.cpp
  ${OVERLAY_SRC}/ui/text_style.cpp
  ${OVERLAY_SRC}/ui/theme.cpp
  ${OVERLAY_SRC}/ui/ui_scale.cpp)

set(OVERLAY_PANELS_SOURCES
  ${OVERLAY_SRC}/panels/chrome.cpp
  ${OVERLAY_SRC}/panels/currency_badge.cpp
  ${OVERLAY_SRC}/panels/my_dino_panel.cpp
  ${OVERLAY_SRC}/panels/storage_panel.cpp)

set(OVERLAY_MAP_READERS
  ${OVERLAY_SRC}/map/map_layers.cpp)
set(OVERLAY_MAP_SOURCES ${OVERLAY_MAP_READERS}
  ${OVERLAY_SRC}/map/layer_menu.cpp
  ${OVERLAY_SRC}/map/map_panel.cpp
  ${OVERLAY_SRC}/map/map_textures.cpp
  ${OVERLAY_SRC}/map/map_view.cpp
  ${OVERLAY_SRC}/map/png_decode.cpp)

set(OVERLAY_APP_READERS
  ${OVERLAY_SRC}/app/launch.cpp)
set(OVERLAY_APP_SOURCES ${OVERLAY_APP_READERS}
  ${OVERLAY_SRC}/app/app.cpp
  ${OVERLAY_SRC}/app/display_loss.cpp
  ${OVERLAY_SRC}/app/draw_data_hash.cpp
  ${OVERLAY_SRC}/app/frame_paint.cpp
  ${OVERLAY_SRC}/app/frame_rules.cpp
  ${OVERLAY_SRC}/app/gui_loop.cpp
  ${OVERLAY_SRC}/app/overlay_shape.cpp
  ${OVERLAY_SRC}/app/sdl_library.cpp
  ${OVERLAY_SRC}/app/startup.cpp
  ${OVERLAY_SRC}/app/visible_region.cpp
  ${OVERLAY_SRC}/app/wayland_input.cpp
  ${OVERLAY_SRC}/app/wayland_shell.cpp
  ${OVERLAY_SRC}/app/window_input.cpp)

# Everything the fuzz targets reach, in layer order.
set(OVERLAY_READER_SOURCES ${OVERLAY_BASE_SOURCES} ${OVERLAY_SERVICE_READERS}
  ${OVERLAY_PLATFORM_READERS} ${OVERLAY_MAP_READERS} ${OVERLAY_APP_READERS})
