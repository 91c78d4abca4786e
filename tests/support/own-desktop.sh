#!/usr/bin/env bash
# own-desktop.sh TEST-BINARY [ARGUMENTS...]
# Runs one case of the X11 or end-to-end tests on a desktop of its own: a
# private Xvfb with openbox (desktop/run-under.sh), and a home, runtime
# directory and XDG folders nobody else uses. So the cases run side by side:
# none shares a display, a keyboard focus, a root window's grabs or
# properties, a pid file or a data file with another. Listing the cases needs
# no display.
set -euo pipefail
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/.local/share" \
  XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache"
status=0
"$(dirname "${BASH_SOURCE[0]}")/../desktop/run-under.sh" openbox "$@" || status=$?
exit "$status"
