#!/usr/bin/env bash
# support-table.sh [BUILD_DIR]
# Runs the desktop suite under every window manager of the matrix (through
# run-under.sh) and prints the "Desktop support" table of the README.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="${1:-$here/../../build}"
suite="$build/tests/desktop_tests"
[ -x "$suite" ] || { echo "$suite is missing: build the tests first" >&2; exit 2; }

# test case : column heading
columns=(
  "Desktop.AppearsOverTheGameWithoutTakingTheFocus:Over the game, focus kept"
  "Desktop.StaysOutOfTheTaskbarAndPager:Not in taskbar or pager"
  "Desktop.FollowsAMoveAndAResize:Follows move and resize"
  "Desktop.HotkeysWorkWhileTheGameHasTheFocus:F1 / Shift+F1 in game"
  "Desktop.ClicksReachTheGameOnlyInClickThroughMode:Click-through / interact"
  "Desktop.StaysAboveTheGameWhenItIsFullscreenAndActive:Above a fullscreen game"
  "Desktop.HidesWhenAThirdWindowIsActiveAndReturnsWithTheGame:Hides and returns with focus"
  "DesktopAlone.ShowsForTheStartupGraceThenHides:4 s start-up grace"
  "DesktopLink.LinksThroughTheDevelopmentService:Link flow (dev service)"
)
window_managers=(
  "openbox:openbox"
  "xfwm4:xfwm4 (compositor on)"
  "icewm:IceWM"
  "fluxbox:Fluxbox"
  "none:no window manager"
  "weston:weston (headless) + XWayland"
)

# The "expected failure: ..." text a skipped case printed, without the prefix.
skip_reason() {
  awk -v run="[ RUN      ] $2" '
    index($0, run) == 1 { inside = 1; next }
    inside && /^\[ RUN/ { exit }
    inside && /^expected failure: / { sub(/^expected failure: /, ""); print; exit }
  ' "$1"
}

header="| Window manager |"
rule="|---|"
for column in "${columns[@]}"; do
  header+=" ${column#*:} |"
  rule+="---|"
done
echo "$header Notes |"
echo "$rule---|"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for entry in "${window_managers[@]}"; do
  wm=${entry%%:*}
  row="| ${entry#*:} |"
  status=0
  "$here/run-under.sh" "$wm" "$suite" >"$out" 2>&1 || status=$?
  if [ "$status" -eq 77 ]; then
    echo "$row$(printf ' – |%.0s' "${columns[@]}") not installed here |"
    continue
  fi
  notes=""
  for column in "${columns[@]}"; do
    name=${column%%:*}
    if grep -qF "[       OK ] $name (" "$out"; then
      row+=" yes |"
    elif grep -qF "[  SKIPPED ] $name (" "$out"; then
      row+=" expected failure |"
      reason=$(skip_reason "$out" "$name")
      case "$notes" in *"$reason"*) ;; *) notes+="${notes:+; }$reason" ;; esac
    else
      row+=" **fails** |"
    fi
  done
  echo "$row $notes |"
done
