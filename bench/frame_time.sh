#!/usr/bin/env bash
# The GUI thread's time per frame over an evening: the real overlay in overlay
# mode over a stand-in game window (private Xvfb + openbox, llvmpipe) against
# the development service on 127.0.0.1 for MINUTES (default 10). The service's
# world runs ten times faster than the clock (the stats drift), and players
# with names in Latin, Cyrillic, Greek, CJK and Arabic script join and leave
# the party every few seconds.
#
# Each frame's wall time is split into building it (input, the game lookup,
# the frame's decision and the overlay window's push, the App's windows, up
# to the toolkit's draw data) and painting it (the picture's hash, the
# window's shape, GL submission and the buffer swap); the overlay prints
# p50 / p99 / max of both when it ends (OVERLAY_FRAME_STATS).
# The first ten seconds and the frames that rebuilt the font atlas are
# reported apart. Goals: building p99 <= 2 ms, max <= 8 ms; painting is
# reported as it is on software rendering.
#
# Usage: bench/frame_time.sh [minutes] [build-dir]
# The last line is "RESULT key=value ..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
minutes="${1:-10}"
build_dir="${2:-$build_dir}"
overlay="$build_dir/the-tarnwick-overlay"
service_bin="$build_dir/tools/devservice/tarnwick-devservice"
for f in "$overlay" "$service_bin"; do
  [ -x "$f" ] || { echo "missing $f: build the project first" >&2; exit 1; }
done

run_dir=$(mktemp -d)
mkdir -m 0700 "$run_dir/runtime" "$run_dir/appdata" "$run_dir/bin"
trap 'stop_started; rm -rf "$run_dir"' EXIT
start_private_x
start_window_manager

"$service_bin" --port 0 --approve-after 1 --names world --pace 10 --party-churn 60 \
  >"$run_dir/service.out" 2>"$run_dir/service.log" &
started_pids+=($!)
for _ in $(seq 1 200); do
  grep -q '^listening on ' "$run_dir/service.out" && break
  sleep 0.05
done
base=$(sed -n 's/^listening on //p' "$run_dir/service.out")
[ -n "$base" ] || { echo "the development service did not start" >&2; cat "$run_dir/service.log" >&2; exit 1; }

# The browser: takes the approval page's path to the service, which approves
# the code as a player's click would.
cat >"$run_dir/bin/xdg-open" <<OPEN
#!/bin/sh
path="/\${1#*://*/}"
curl -s -o /dev/null "$base\$path" || true
OPEN
chmod 0700 "$run_dir/bin/xdg-open"

xmessage -name TheIsle -geometry 1024x700+200+150 "The Isle (stand-in)" >/dev/null 2>&1 &
started_pids+=($!)
xdotool search --sync --onlyvisible --classname TheIsle >/dev/null

env -u OVERLAY_TOKEN -u OVERLAY_MOCK OVERLAY_FRAME_STATS=1 XDG_RUNTIME_DIR="$run_dir/runtime" \
  APPDATA="$run_dir/appdata" OVERLAY_ME_URL="$base/api/overlay/me" PATH="$run_dir/bin:$PATH" \
  "$overlay" --overlay >"$run_dir/overlay.out" 2>"$run_dir/overlay.err" &
pid=$!
started_pids+=($pid)
for _ in $(seq 1 600); do
  grep -q 'GET /api/overlay/me 200' "$run_dir/service.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'GET /api/overlay/me 200' "$run_dir/service.log" ||
  { echo "the overlay never got a feed" >&2; cat "$run_dir/overlay.err" >&2; exit 1; }
xdotool search --onlyvisible --classname TheIsle windowactivate 2>/dev/null || true

end=$(( $(date +%s) + minutes * 60 ))
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "the overlay ended during the run" >&2; tail -n 20 "$run_dir/overlay.err" >&2; exit 1; }
  sleep 1
done
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true

printf 'the overlay over a game window against the development service, %d min (Xvfb + openbox, software OpenGL)\n' \
  "$minutes"
grep -E '^(frames run|cpu ms|frame ms|slowest)' "$run_dir/overlay.err" || true
line=$(sed -n 's/^frame times //p' "$run_dir/overlay.err" | tail -n1)
[ -n "$line" ] || { echo "the overlay printed no frame times" >&2; tail -n 20 "$run_dir/overlay.err" >&2; exit 1; }
echo "RESULT $line joins=$(grep -c 'joined the party' "$run_dir/service.log" || true)"
