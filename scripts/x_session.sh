# Sourced: a private X server and a window manager for scripts and tests.
# Every process started is appended to the array started_pids for the caller
# to stop.
declare -p started_pids >/dev/null 2>&1 || started_pids=()

# start_private_x [LOG [SCREEN ARGUMENTS...]]: starts Xvfb (one 1920x1080
# screen, or the screens given, e.g. +xinerama -screen 0 ... -screen 1 ...) on
# a free display and exports DISPLAY. -noreset: a server that resets when its
# last client leaves (xprop polling for the window manager) can refuse the
# window manager connecting meanwhile.
start_private_x() {
  local log="${1:-/dev/null}" fd_file i
  shift || true
  local screens=("$@")
  [ ${#screens[@]} -gt 0 ] || screens=(-screen 0 1920x1080x24)
  fd_file=$(mktemp)
  Xvfb -displayfd 3 "${screens[@]}" -nolisten tcp -noreset 3>"$fd_file" >"$log" 2>&1 &
  started_pids+=($!)
  for i in $(seq 1 200); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$fd_file" ]; then
    echo "Xvfb did not start" >&2
    [ "$log" = /dev/null ] || cat "$log" >&2
    rm -f "$fd_file"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

# wait_for_wm NAME [LOG]: waits until a window manager announces itself on
# the root window of $DISPLAY, then lets it finish taking over the screen.
wait_for_wm() {
  local name="$1" log="${2:-/dev/null}" i
  for i in $(seq 1 1200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      sleep 0.3
      return 0
    fi
    sleep 0.05
  done
  echo "$name did not start" >&2
  [ "$log" = /dev/null ] || cat "$log" >&2 || true
  return 1
}

# start_window_manager: openbox on $DISPLAY, once it manages the screen.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  started_pids+=($!)
  wait_for_wm openbox
}
