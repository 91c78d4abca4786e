# Shared by scripts/run and scripts/test: configure and build, and a private
# X server that is stopped again when the script ends.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

# build_overlay TYPE [extra cmake arguments...]; builds every target, or only
# those listed in the array build_targets when it is set.
build_targets=()
build_overlay() {
  local type="$1"
  shift
  # OVERLAY_WERROR=ON (CI sets it) makes compiler warnings errors.
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$type" \
    -DOVERLAY_WERROR="${OVERLAY_WERROR:-OFF}" "$@" >/dev/null
  if [ ${#build_targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target "${build_targets[@]}"
  else
    cmake --build "$build_dir" -j"$(nproc)"
  fi
}

started_pids=()
stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
}

# Starts Xvfb on a free display and exports DISPLAY.
start_private_x() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  started_pids+=($!)
  local i
  for i in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$fd_file" ]; then
    echo "Xvfb did not start" >&2
    rm -f "$fd_file"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

# Starts openbox on $DISPLAY and waits until it manages the screen.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  started_pids+=($!)
  local i
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "openbox did not start" >&2
  return 1
}
