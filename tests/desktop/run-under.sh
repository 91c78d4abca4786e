#!/usr/bin/env bash
# run-under.sh WM COMMAND...
# Starts a private X server with the desktop WM (openbox, openbox-picom,
# openbox-xinerama: openbox on two screens of different sizes joined by
# Xinerama, xfwm4, icewm, fluxbox, i3, mutter, kwin, none, weston,
# mutter-wayland, kwin-wayland), gamescope's servers in gaming mode (gamescope:
# a stand-in of dressed Xvfb servers, no gamescope), or a Wayland session
# without any X11 display (mutter-wayland-only, weston-wayland-only: DISPLAY unset, WAYLAND_DISPLAY the
# socket's path), runs COMMAND on it with DESKTOP_WM=WM in the environment, and
# stops everything it started. DESKTOP_COMPOSITOR=1 tells COMMAND that a
# compositing manager is about to take the screen. Exits 77 (skipped) when a
# program the desktop needs is not installed.
set -euo pipefail
[ -n "${DESKTOP_TRACE:-}" ] && set -x  # DESKTOP_TRACE=1: show every step

wm="${1:?usage: run-under.sh WM COMMAND...}"
shift
[ $# -gt 0 ] || { echo "usage: run-under.sh WM COMMAND..." >&2; exit 2; }

skip() { echo "skipped: $*" >&2; exit 77; }
need() { local p; for p in "$@"; do command -v "$p" >/dev/null 2>&1 || skip "$p is not installed"; done; }

work=$(mktemp -d)
started_pids=()
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"
# Newest first, so the window manager goes before its X server; whatever
# ignores SIGTERM for 3 s is killed.
# The session bus goes with the services it started (kwin's kglobalaccel5, say):
# left running, they would keep the caller's output open.
bus_pid=""
stop_all() {
  local i n pid
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    pid=${started_pids[i]}
    if [ "$pid" = "$bus_pid" ]; then pkill -KILL -P "$pid" 2>/dev/null || true; fi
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

# xfwm4, mutter and kwin talk to their services over a session bus: one of
# our own, so whatever it starts is stopped with it.
case "$wm" in
  xfwm4 | mutter | kwin | mutter-wayland | kwin-wayland | mutter-wayland-only)
    need dbus-daemon
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus" </dev/null >/dev/null 2>&1 &
    bus_pid=$!
    started_pids+=("$bus_pid")
    for _ in $(seq 1 1200); do
      [ -s "$work/bus" ] && break
      sleep 0.05
    done
    [ -s "$work/bus" ] || { echo "the session bus did not start" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    ;;
esac

start_wm() {
  HOME="$work/home" "$@" >"$work/wm.log" 2>&1 &
  started_pids+=($!)
  wait_for_wm "$wm" "$work/wm.log" || exit 1
}

# weston with its headless backend and XWayland; Xwayland starts when the
# first X client connects, on the display weston names in its log.
start_weston() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  HOME="$work/home" weston --backend=headless-backend.so --xwayland --socket=wayland-desktop-test \
    --width=1920 --height=1080 --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
  started_pids+=($!)
  local i number=""
  for i in $(seq 1 1200); do
    # The log may not exist yet; with pipefail and -e a failed sed would end
    # the script here.
    number=$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | head -n1 || true)
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || { echo "weston gave no X display" >&2; cat "$work/weston.log" >&2; exit 1; }
  export DISPLAY=":$number"
  # The first client starts Xwayland and its window manager.
  for i in $(seq 1 1200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    sleep 0.05
  done
  echo "XWayland did not come up" >&2
  cat "$work/weston.log" >&2
  exit 1
}

# mutter with its headless backend, one virtual monitor and XWayland on
# demand. The X display is the one its log names; X clients authenticate with
# the file it writes into XDG_RUNTIME_DIR.
start_mutter_wayland() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  HOME="$work/home" mutter --headless --wayland --virtual-monitor 1920x1080 \
    --wayland-display wayland-desktop-test >"$work/wm.log" 2>&1 &
  started_pids+=($!)
  local i number=""
  for i in $(seq 1 1200); do
    number=$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$work/wm.log" 2>/dev/null | head -n1 || true)
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || { echo "mutter gave no X display" >&2; cat "$work/wm.log" >&2; exit 1; }
  export DISPLAY=":$number"
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1 || true)
  export XAUTHORITY
  wait_for_wm "$wm" "$work/wm.log" || exit 1
}

# A compositor's Wayland socket; the session has no X11 display.
wayland_only_session() {
  local socket="$XDG_RUNTIME_DIR/wayland-desktop-test" i
  for i in $(seq 1 1200); do
    [ -S "$socket" ] && break
    sleep 0.05
  done
  [ -S "$socket" ] || { echo "$wm made no Wayland socket" >&2; cat "$work/wm.log" >&2; exit 1; }
  unset DISPLAY XAUTHORITY
  export WAYLAND_DISPLAY="$socket"
}

# GNOME's compositor on a Wayland session without XWayland.
start_mutter_wayland_only() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  HOME="$work/home" mutter --headless --wayland --no-x11 --virtual-monitor 1920x1080 \
    --wayland-display wayland-desktop-test >"$work/wm.log" 2>&1 &
  started_pids+=($!)
  wayland_only_session
}

# weston's headless backend without XWayland. It has no input devices of its
# own: the test seat module (WESTON_TEST_SEAT, built with the tests) adds a
# keyboard and a pointer, and types the keys written to the FIFO it exports as
# WESTON_TEST_SEAT_KEYS. pixman draws the picture, and --debug lets any client
# take a screenshot (weston-screenshooter).
start_weston_wayland_only() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export WESTON_TEST_SEAT_KEYS="$work/keys"
  mkfifo "$WESTON_TEST_SEAT_KEYS"
  HOME="$work/home" weston --backend=headless-backend.so --use-pixman --debug \
    --socket=wayland-desktop-test --width=1920 --height=1080 --idle-time=0 \
    --modules="$WESTON_TEST_SEAT" --log="$work/wm.log" >/dev/null 2>&1 &
  started_pids+=($!)
  wayland_only_session
}

# kwin_wayland with its virtual backend and XWayland. Debian's binary carries
# a file capability that an unprivileged container refuses, so a copy without
# it runs; it keeps the name, by which kwin's Qt platform plugin recognises
# its host. kwin hands the X display to the programs it starts: a helper
# writes it down.
start_kwin_wayland() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  mkdir -p "$work/bin"
  cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"
  printf '#!/bin/sh\nenv > "%s/kwin.env.tmp" && mv "%s/kwin.env.tmp" "%s/kwin.env"\nexec sleep 100000\n' \
    "$work" "$work" "$work" >"$work/bin/report-env"
  chmod +x "$work/bin/report-env"
  HOME="$work/home" "$work/bin/kwin_wayland" --virtual --xwayland --width 1920 --height 1080 \
    --socket wayland-desktop-test "$work/bin/report-env" >"$work/wm.log" 2>&1 &
  started_pids+=($!)
  local i
  for i in $(seq 1 1200); do
    [ -s "$work/kwin.env" ] && break
    sleep 0.05
  done
  [ -s "$work/kwin.env" ] || { echo "kwin_wayland gave no X display" >&2; cat "$work/wm.log" >&2; exit 1; }
  DISPLAY=$(sed -n 's/^DISPLAY=//p' "$work/kwin.env")
  XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$work/kwin.env")
  export DISPLAY XAUTHORITY
  [ -n "$XAUTHORITY" ] || unset XAUTHORITY
  wait_for_wm "$wm" "$work/wm.log" || exit 1
}

# Gaming mode as gamescope lays out its X servers, on Xvfb servers dressed by
# gamescope-standin (GAMESCOPE_STANDIN) with the marks gamescope leaves on
# each root: its server 0 (Steam's, where an external overlay goes) and the
# game's server 1 of one gamescope, a server 0 of another gamescope, a plain
# server, and the game's server of a gamescope whose server 0 is not there.
# DISPLAY is the game's server, as for a game's launch options;
# GAMESCOPE_SERVER0 and GAMESCOPE_LONELY name the others the tests look at.
# No window manager runs: gamescope's own manages every server it starts.
# Nothing of gamescope itself runs here.
start_gamescope_standin() {
  [ -x "${GAMESCOPE_STANDIN:-}" ] || skip "the gamescope stand-in is not built"
  dress() { DISPLAY="$1" "$GAMESCOPE_STANDIN" "$2" "$3" || { echo "could not dress $1" >&2; exit 1; }; }
  local deck=(-screen 0 1280x800x24) zero decoy lonely game
  start_private_x "$work/zero.log" "${deck[@]}" || exit 1
  zero=$DISPLAY
  dress "$zero" 0 $$
  start_private_x "$work/decoy.log" "${deck[@]}" || exit 1
  decoy=$DISPLAY
  dress "$decoy" 0 "${started_pids[-1]}"
  start_private_x "$work/plain.log" || exit 1
  start_private_x "$work/lonely.log" "${deck[@]}" || exit 1
  lonely=$DISPLAY
  dress "$lonely" 1 "${started_pids[-1]}"
  start_private_x "$work/game.log" "${deck[@]}" || exit 1
  game=$DISPLAY
  dress "$game" 1 $$
  export GAMESCOPE_SERVER0="$zero" GAMESCOPE_LONELY="$lonely" DISPLAY="$game"
}

case "$wm" in
  openbox) need Xvfb openbox xprop; start_private_x "$work/xvfb.log" || exit 1; start_wm openbox --sm-disable ;;
  openbox-xinerama)
    need Xvfb openbox xprop
    start_private_x "$work/xvfb.log" +xinerama -screen 0 1920x1080x24 -screen 1 1280x720x24 || exit 1
    start_wm openbox --sm-disable ;;
  openbox-picom)
    need Xvfb openbox picom xprop
    start_private_x "$work/xvfb.log" || exit 1
    start_wm openbox --sm-disable
    picom --backend xrender --no-fading-openclose >"$work/picom.log" 2>&1 &
    started_pids+=($!)
    export DESKTOP_COMPOSITOR=1 ;;
  mutter)
    need Xvfb mutter xprop
    start_private_x "$work/xvfb.log" || exit 1
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    start_wm mutter --x11 --replace
    export DESKTOP_COMPOSITOR=1 ;;
  kwin)
    need Xvfb kwin_x11 xprop
    start_private_x "$work/xvfb.log" || exit 1
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    start_wm kwin_x11 --replace
    export DESKTOP_COMPOSITOR=1 ;;
  i3)
    need Xvfb i3 xprop
    # No bar, no wallpaper: a plain i3 that tiles the game to the whole output.
    printf '# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\n' >"$work/i3.config"
    start_private_x "$work/xvfb.log" || exit 1
    start_wm i3 -c "$work/i3.config" ;;
  mutter-wayland) need mutter Xwayland xprop; start_mutter_wayland; export DESKTOP_COMPOSITOR=1 ;;
  kwin-wayland) need kwin_wayland Xwayland xprop; start_kwin_wayland; export DESKTOP_COMPOSITOR=1 ;;
  xfwm4)
    need Xvfb xfwm4 xprop
    start_private_x "$work/xvfb.log" || exit 1
    start_wm xfwm4 --compositor=on --sm-client-disable
    export DESKTOP_COMPOSITOR=1 ;;
  icewm) need Xvfb icewm xprop; start_private_x "$work/xvfb.log" || exit 1; start_wm icewm ;;
  fluxbox)
    need Xvfb fluxbox xprop
    # No wallpaper: its helper would pop up a dialog without an image viewer.
    mkdir -p "$work/home/.fluxbox"
    printf 'background: none\n' >"$work/home/.fluxbox/overlay"
    printf 'session.styleOverlay: %s\n' "$work/home/.fluxbox/overlay" >"$work/home/.fluxbox/init"
    start_private_x "$work/xvfb.log" || exit 1
    start_wm fluxbox -rc "$work/home/.fluxbox/init" ;;
  none) need Xvfb; start_private_x "$work/xvfb.log" || exit 1 ;;
  gamescope) need Xvfb; start_gamescope_standin ;;
  weston) need weston Xwayland xprop; start_weston ;;
  mutter-wayland-only) need mutter; start_mutter_wayland_only ;;
  weston-wayland-only)
    need weston
    [ -f "${WESTON_TEST_SEAT:-}" ] || skip "the weston test seat module is not built"
    start_weston_wayland_only ;;
  *) echo "unknown window manager: $wm" >&2; exit 2 ;;
esac

export DESKTOP_WM="$wm"
status=0
"$@" || status=$?
exit "$status"
