#!/usr/bin/env bash
# The watcher beside a desktop under a private Xvfb with openbox: its resident
# memory and CPU while it waits for the game (summed over the watcher and
# everything it has started, with other windows coming and going every
# 2 s), then over ROUNDS game sessions (a stand-in game window that appears
# and quits): how soon the watcher starts the overlay and how soon the
# overlay's window is over the game, how soon it is gone after the game quit,
# and the watcher's memory once it waits again.
# Usage: bench/watcher.sh [build-dir]
# The last line is "RESULT ..." for bench/report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_dir="${1:-$build_dir}"
wait_s=${WAIT_SECONDS:-60}
rounds=${ROUNDS:-3}
trap stop_started EXIT
start_private_x
start_window_manager
run_dir=$(mktemp -d)
mkdir -m 0700 "$run_dir/runtime"

XDG_RUNTIME_DIR="$run_dir/runtime" APPDATA="$run_dir/appdata" \
  "$build_dir/the-tarnwick-overlay" --watch --mock >/dev/null 2>"$run_dir/watch.err" &
watcher=$!
started_pids+=($watcher)

now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
# The watcher and its descendants.
tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat "/proc/$pid/task/$pid/children" 2>/dev/null); do tree "$child"; done
}
# tree_sum FILE AWK-PROGRAM: the number the program prints from /proc/PID/FILE,
# summed over the tree (a process that just ended counts 0).
tree_sum() {
  local sum=0 pid n
  for pid in $(tree "$watcher"); do
    n=$(awk "$2" "/proc/$pid/$1" 2>/dev/null || echo 0)
    sum=$(( sum + ${n:-0} ))
  done
  echo "$sum"
}
rss_kib() { tree_sum status '$1 == "VmRSS:" { print $2 }'; }
# CPU time in nanoseconds (the scheduler's own count: finer than the 10 ms
# ticks of /proc/PID/stat).
cpu_ns() { tree_sum schedstat '{ print $1 }'; }
children() { cat "/proc/$watcher/task/$watcher/children" 2>/dev/null | tr -d ' '; }

for _ in $(seq 1 100); do grep -q "waiting for the game" "$run_dir/watch.err" && break; sleep 0.05; done
sleep 1

# Waiting: other programs' windows come and go meanwhile.
(
  while :; do
    xmessage -name other-program -geometry 300x100+50+50 "another program" >/dev/null 2>&1 &
    sleep 1
    kill $! 2>/dev/null || true
    sleep 1
  done
) &
churn=$!
started_pids+=($churn)
cpu0=$(cpu_ns)
start=$(now)
peak_wait=0
while [ "$(ms_since "$start")" -lt $(( wait_s * 1000 )) ]; do
  kib=$(rss_kib)
  [ "$kib" -gt "$peak_wait" ] && peak_wait=$kib
  sleep 0.5
done
cpu1=$(cpu_ns)
elapsed_ms=$(ms_since "$start")
kill "$churn" 2>/dev/null || true
wait "$churn" 2>/dev/null || true
cpu_pct=$(awk -v ns=$(( cpu1 - cpu0 )) -v ms="$elapsed_ms" 'BEGIN { printf "%.3f", 100 * ns / (ms * 1e6) }')

react=() appear=() gone=() after=()
for round in $(seq 1 "$rounds"); do
  xmessage -name TheIsle -geometry 1024x700+200+150 "The Isle (stand-in)" >/dev/null 2>&1 &
  game=$!
  xdotool search --sync --onlyvisible --classname TheIsle >/dev/null
  mapped=$(now)
  until [ -n "$(children)" ]; do sleep 0.005; done
  react+=("$(ms_since "$mapped")")
  until xdotool search --onlyvisible --class the-tarnwick-overlay >/dev/null 2>&1; do sleep 0.02; done
  appear+=("$(ms_since "$mapped")")
  sleep 3
  kill "$game"
  wait "$game" 2>/dev/null || true
  quit=$(now)
  while xdotool search --onlyvisible --class the-tarnwick-overlay >/dev/null 2>&1; do sleep 0.05; done
  gone+=("$(ms_since "$quit")")
  while [ -n "$(children)" ]; do sleep 0.05; done
  sleep 1
  after+=("$(rss_kib)")
done
kill -TERM "$watcher"
wait "$watcher" || true
leftover=$(ls "$run_dir/runtime")
rm -rf "$run_dir"

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
max() { printf '%s\n' "$@" | sort -n | tail -n1; }
wait_mib=$(awk -v k="$peak_wait" 'BEGIN { printf "%.1f", k / 1024 }')
after_mib=$(awk -v k="$(max "${after[@]}")" 'BEGIN { printf "%.1f", k / 1024 }')
printf 'the watcher (Xvfb + openbox, mock feed)\n'
printf '  waiting %d s: peak resident %s MiB (watcher and all it started), CPU %s %% of a core\n' \
  "$wait_s" "$wait_mib" "$cpu_pct"
printf '  %d game sessions: overlay started after %s ms, its window over the game after %s ms (median; max %s ms)\n' \
  "$rounds" "$(median "${react[@]}")" "$(median "${appear[@]}")" "$(max "${appear[@]}")"
printf '  game quit: overlay window gone after %s ms (median; the grace is 5 s); resident again %s MiB\n' \
  "$(median "${gone[@]}")" "$after_mib"
printf '  runtime folder after SIGTERM: %s\n' "${leftover:-empty}"
printf 'RESULT wait_mib=%s wait_cpu_pct=%s react_ms=%s appear_ms=%s appear_max_ms=%s gone_ms=%s after_mib=%s\n' \
  "$wait_mib" "$cpu_pct" "$(median "${react[@]}")" "$(median "${appear[@]}")" "$(max "${appear[@]}")" \
  "$(median "${gone[@]}")" "$after_mib"
