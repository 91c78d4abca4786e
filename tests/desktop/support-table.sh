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
  "Desktop.AQuickClickOnExitInteractEndsInteractMode:Interact: a quick click works"
  "Desktop.ScreenShowsTheGameAwayFromThePanels:Screen: game beside the panels"
  "Desktop.ScreenShowsThePanelsOverTheGame:Screen: panels over the game"
  "Desktop.ScreenShowsEachChange:Screen: F1 / Shift+F1 shown"
  "Desktop.FollowsACompositorStartingAndStopping:Compositor starts / stops"
  "Desktop.StaysAboveTheGameWhenItIsFullscreenAndActive:Above a fullscreen game"
  "Desktop.HidesWhenAThirdWindowIsActiveAndReturnsWithTheGame:Hides and returns with focus"
  "DesktopAlone.ShowsForTheStartupGraceThenHides:4 s start-up grace"
  "DesktopFeed.ScreenShowsEachNewFeed:Screen: new feed shown"
  "DesktopLink.LinksThroughTheDevelopmentService:Link flow (dev service)"
)
window_managers=(
  "openbox:openbox (no compositor)"
  "openbox-picom:openbox + picom (xrender)"
  "xfwm4:xfwm4 (compositor on)"
  "mutter:GNOME on X11 (mutter)"
  "kwin:KDE Plasma on X11 (kwin_x11)"
  "icewm:IceWM"
  "fluxbox:Fluxbox"
  "i3:i3 (tiling)"
  "none:no window manager"
  "weston:weston (headless) + XWayland"
  "mutter-wayland:GNOME on Wayland (mutter headless) + XWayland"
  "kwin-wayland:KDE Plasma on Wayland (kwin_wayland virtual) + XWayland"
)

# The "expected failure: ..." or "not applicable: ..." text a skipped case
# printed, with its prefix.
skip_reason() {
  awk -v run="[ RUN      ] $2" '
    index($0, run) == 1 { inside = 1; next }
    inside && /^\[ RUN/ { exit }
    inside && /^(expected failure|not applicable): / { print; exit }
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
      reason=$(skip_reason "$out" "$name")
      case "$reason" in
        "expected failure: "*)
          row+=" expected failure |"
          reason=${reason#expected failure: }
          case "$notes" in *"$reason"*) ;; *) notes+="${notes:+; }$reason" ;; esac ;;
        "not applicable: "*) row+=" n/a |" ;;
        *) row+=" skipped |" ;;
      esac
    else
      row+=" **fails** |"
    fi
  done
  echo "$row $notes |"
done
