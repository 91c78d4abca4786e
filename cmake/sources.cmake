# The program's sources, one list per layer (see ARCHITECTURE.md). The
# *_READERS lists are the pure code that takes outside input (readers, and
# the map's layout of the feed's names), which the fuzz build compiles on its
# own; each file is named once.

# overlay_sources(VAR FOLDER NAME...): VAR = src/FOLDER/NAME.cpp for each NAME.
function(overlay_sources var folder)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/${folder}/)
  list(TRANSFORM ARGN APPEND .cpp)
  set(${var} ${ARGN} PARENT_SCOPE)
endfunction()

overlay_sources(OVERLAY_BASE_SOURCES base
  data_dir decimal diagnostic environment file_replace read_file runtime_dir utf8 xdg_dirs)

overlay_sources(OVERLAY_SERVICE_READERS service
  credentials feed_reader json_reader link_responses release_manifest semver service_urls)
overlay_sources(OVERLAY_SERVICE_SOURCES service
  account_approval browser_record http_client link_pacing linking mock_feed poller poller_timing shared_state
  update_check)
list(APPEND OVERLAY_SERVICE_SOURCES ${OVERLAY_SERVICE_READERS})

overlay_sources(OVERLAY_PLATFORM_LINUX_READERS platform_linux
  game_picture text_rules)
overlay_sources(OVERLAY_PLATFORM_LINUX_SOURCES platform_linux
  command_socket desktop_notification display_loss gamescope game_match game_process game_target game_watch
  hotkeys key_combo pid_file pointer_motion probe
  protocol_errors single_instance visual_depths watcher_lock wm_check x11)
list(APPEND OVERLAY_PLATFORM_LINUX_SOURCES ${OVERLAY_PLATFORM_LINUX_READERS})

overlay_sources(OVERLAY_OVERLAY_X11_SOURCES overlay_x11
  gamescope_overlay overlay_record overlay_window passthrough unmanaged_window window_shape window_styling)

overlay_sources(OVERLAY_UI_READERS ui
  atlas_rules display_text glyph_queue)
overlay_sources(OVERLAY_UI_SOURCES ui
  dino_color font_fallback fonts number_format text_style theme ui_scale ui_state)
list(APPEND OVERLAY_UI_SOURCES ${OVERLAY_UI_READERS})

overlay_sources(OVERLAY_PANELS_SOURCES panels
  chrome currency_badge keys_panel my_dino_panel storage_panel)

overlay_sources(OVERLAY_MAP_READERS map
  map_layers map_view)
overlay_sources(OVERLAY_MAP_SOURCES map
  layer_menu map_panel map_textures png_decode)
list(APPEND OVERLAY_MAP_SOURCES ${OVERLAY_MAP_READERS})

overlay_sources(OVERLAY_WATCH_SOURCES watch
  overlay_process watch_rules watcher windowless_game)

overlay_sources(OVERLAY_APP_READERS app
  command_line launch window_layout)
overlay_sources(OVERLAY_APP_SOURCES app
  app autostart draw_data_hash frame_loop frame_paint frame_rules frame_times gui_loop gui_run key_settings
  layout_keeper rebinding sdl_library startup steam_preload
  stop_signals visible_region wayland_input wayland_shell window_input)
list(APPEND OVERLAY_APP_SOURCES ${OVERLAY_APP_READERS})

# Everything the fuzz targets reach, in layer order.
set(OVERLAY_READER_SOURCES ${OVERLAY_BASE_SOURCES} ${OVERLAY_SERVICE_READERS}
  ${OVERLAY_PLATFORM_LINUX_READERS} ${OVERLAY_UI_READERS} ${OVERLAY_MAP_READERS} ${OVERLAY_APP_READERS})
