#!/usr/bin/env bash
# run-under.sh WM COMMAND...
# Starts a private X server with the window manager WM (openbox, xfwm4, icewm,
# fluxbox, none, weston), runs COMMAND on it with DESKTOP_WM=WM in the
# environment, and stops everything it started. Exits 77 (skipped) when a
# program the desktop needs is not installed.
set -euo pipefail
[ -n "${DESKTOP_TRACE:-}" ] && set -x  # DESKTOP_TRACE=1: show every step

wm="${1:?usage: run-under.sh WM COMMAND...}"
shift
[ $# -gt 0 ] || { echo "usage: run-under.sh WM COMMAND..." >&2; exit 2; }

skip() { echo "skipped: $*" >&2; exit 77; }
need() { local p; for p in "$@"; do command -v "$p" >/dev/null 2>&1 || skip "$p is not installed"; done; }

# xfwm4 talks to its settings daemon over a session bus: run everything inside one.
if [ "$wm" = xfwm4 ] && [ -z "${DESKTOP_DBUS_SESSION:-}" ]; then
  need dbus-run-session xfwm4 Xvfb
  DESKTOP_DBUS_SESSION=1 exec dbus-run-session -- "$0" "$wm" "$@"
fi

work=$(mktemp -d)
pids=()
# Newest first, so the window manager goes before its X server; whatever
# ignores SIGTERM for 3 s is killed.
stop_all() {
  local i n pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || continue
    for n in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 143' TERM INT

# Window managers write their settings under HOME: give them a scratch one.
mkdir -p "$work/home"

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Waits until a window manager announces itself on the root window.
wait_for_wm() {
  local i
  for i in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      sleep 0.3  # let it finish taking over the screen
      return 0
    fi
    sleep 0.05
  done
  echo "$wm did not start" >&2
  cat "$work/wm.log" >&2 || true
  exit 1
}

start_wm() {
  HOME="$work/home" "$@" >"$work/wm.log" 2>&1 &
  pids+=($!)
  wait_for_wm
}

# weston with its headless backend and XWayland; Xwayland starts when the
# first X client connects, on the display weston names in its log.
start_weston() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  HOME="$work/home" weston --backend=headless-backend.so --xwayland --socket=wayland-desktop-test \
    --width=1920 --height=1080 --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
  pids+=($!)
  local i number=""
  for i in $(seq 1 200); do
    # The log may not exist yet; with pipefail and -e a failed sed would end
    # the script here.
    number=$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | head -n1 || true)
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || { echo "weston gave no X display" >&2; cat "$work/weston.log" >&2; exit 1; }
  export DISPLAY=":$number"
  # The first client starts Xwayland and its window manager.
  for i in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    sleep 0.05
  done
  echo "XWayland did not come up" >&2
  cat "$work/weston.log" >&2
  exit 1
}

case "$wm" in
  openbox) need Xvfb openbox xprop; start_xvfb; start_wm openbox --sm-disable ;;
  xfwm4) need Xvfb xfwm4 xprop; start_xvfb; start_wm xfwm4 --compositor=on --sm-client-disable ;;
  icewm) need Xvfb icewm xprop; start_xvfb; start_wm icewm ;;
  fluxbox)
    need Xvfb fluxbox xprop
    # No wallpaper: its helper would pop up a dialog without an image viewer.
    mkdir -p "$work/home/.fluxbox"
    printf 'background: none\n' >"$work/home/.fluxbox/overlay"
    printf 'session.styleOverlay: %s\n' "$work/home/.fluxbox/overlay" >"$work/home/.fluxbox/init"
    start_xvfb
    start_wm fluxbox -rc "$work/home/.fluxbox/init" ;;
  none) need Xvfb; start_xvfb ;;
  weston) need weston Xwayland xprop; start_weston ;;
  *) echo "unknown window manager: $wm" >&2; exit 2 ;;
esac

export DESKTOP_WM="$wm"
status=0
"$@" || status=$?
exit "$status"
